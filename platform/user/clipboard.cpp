// The clipboard: text (CF_UNICODETEXT) in a movable block the clipboard owns. One
// thread at a time has it open. Written text also goes to the desktop's clipboard;
// reading takes the desktop's text when it has changed there.
#include <cstring>
#include <mutex>

#include "kernel/errors.h"
#include "platform/desktop_clipboard.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

struct Clipboard {
  std::mutex lock;  // guards what follows
  DWORD openBy = 0;
  HGLOBAL text = nullptr;
  platform::DesktopClipboard desktop;
};

Clipboard& State() {
  static Clipboard* clipboard = new Clipboard;
  return *clipboard;
}

std::u16string TextOf(HGLOBAL block) {
  std::u16string text;
  size_t units = GlobalSize(block) / sizeof(char16_t);
  if (const auto* data = static_cast<const char16_t*>(GlobalLock(block))) {
    size_t length = 0;
    while (length < units && data[length]) ++length;
    text.assign(data, length);
    GlobalUnlock(block);
  }
  return text;
}

HGLOBAL BlockOf(const std::u16string& text) {
  size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (void* data = GlobalLock(block)) {
    std::memcpy(data, text.c_str(), bytes);
    GlobalUnlock(block);
  }
  return block;
}

// The calling thread has the clipboard open (lock held).
bool OpenHere(Clipboard& clipboard) {
  if (clipboard.openBy == GetCurrentThreadId()) return true;
  SetLastError(platform::kErrorClipboardNotOpen);
  return false;
}

void Replace(Clipboard& clipboard, HGLOBAL text) {
  if (clipboard.text) GlobalFree(clipboard.text);
  clipboard.text = text;
}

}  // namespace

namespace platform {

void ConnectDesktopClipboard(DesktopClipboard desktop) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().desktop = std::move(desktop);
}

}  // namespace platform

BOOL WINAPI OpenClipboard(HWND) {
  Clipboard& clipboard = State();
  std::lock_guard<std::mutex> hold(clipboard.lock);
  if (clipboard.openBy != 0 && clipboard.openBy != GetCurrentThreadId()) {
    SetLastError(platform::kErrorAccessDenied);
    return FALSE;
  }
  clipboard.openBy = GetCurrentThreadId();
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  Clipboard& clipboard = State();
  std::lock_guard<std::mutex> hold(clipboard.lock);
  if (!OpenHere(clipboard)) return FALSE;
  clipboard.openBy = 0;
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  Clipboard& clipboard = State();
  std::lock_guard<std::mutex> hold(clipboard.lock);
  if (!OpenHere(clipboard)) return FALSE;
  Replace(clipboard, nullptr);
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE data) {
  Clipboard& clipboard = State();
  std::function<void(const std::u16string&)> write;
  std::u16string text;
  {
    std::lock_guard<std::mutex> hold(clipboard.lock);
    if (!OpenHere(clipboard)) return nullptr;
    if (format != CF_UNICODETEXT || !data || GlobalSize(data) == 0) {
      SetLastError(platform::kErrorInvalidParameter);
      return nullptr;
    }
    Replace(clipboard, data);
    text = TextOf(data);
    write = clipboard.desktop.write;
  }
  if (write) write(text);
  return data;
}

HANDLE WINAPI GetClipboardData(UINT format) {
  Clipboard& clipboard = State();
  std::function<bool(std::u16string*)> read;
  {
    std::lock_guard<std::mutex> hold(clipboard.lock);
    if (!OpenHere(clipboard) || format != CF_UNICODETEXT) return nullptr;
    read = clipboard.desktop.read;
  }
  std::u16string desktopText;
  bool fromDesktop = read && read(&desktopText);
  std::lock_guard<std::mutex> hold(clipboard.lock);
  if (fromDesktop && (!clipboard.text || TextOf(clipboard.text) != desktopText))
    Replace(clipboard, desktopText.empty() ? nullptr : BlockOf(desktopText));
  return clipboard.text;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  Clipboard& clipboard = State();
  std::lock_guard<std::mutex> hold(clipboard.lock);
  return format == CF_UNICODETEXT && clipboard.text ? TRUE : FALSE;
}
