// Keyboard focus, mouse capture and the active window. The program has one thread
// with windows that take input, so these are kept once for the process rather than
// per thread: the screens read them from wherever they run.
#include <mutex>
#include <vector>

#include "user/window_lifecycle.h"
#include "user/window_table.h"
#include "win/user.h"

namespace platform {
namespace {

struct InputWindows {
  std::mutex lock;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
};

InputWindows& Input() {
  static InputWindows* input = new InputWindows;
  return *input;
}

HWND TopLevelOf(HWND window) {
  auto [table, guard, record] = LockWindow(window);
  while (record && record->parent) record = table.Find(record->parent);
  return record ? record->handle : nullptr;
}

// Moves the focus, sending WM_KILLFOCUS and WM_SETFOCUS; its top-level window becomes active.
HWND MoveFocus(HWND window) {
  if (window && !IsWindow(window)) return nullptr;
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(Input().lock);
    previous = Input().focus;
    if (previous == window) return previous;
    Input().focus = window;
    if (window) Input().active = TopLevelOf(window);
  }
  if (previous && IsWindow(previous)) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

}  // namespace

void ActivateWindow(HWND window, bool withFocus) {
  HWND focus;
  {
    std::lock_guard<std::mutex> guard(Input().lock);
    focus = Input().focus;
    // Active with the focus inside already (not just restored from minimised): no change.
    if (Input().active == window && withFocus && focus && TopLevelOf(focus) == window) return;
    if (!withFocus) Input().active = window;
  }
  if (withFocus) {
    MoveFocus(window);
  } else if (focus && TopLevelOf(focus) == window) {
    MoveFocus(nullptr);
  }
}

void PassActivationOn(HWND window) {
  HWND next = nullptr;
  {
    std::lock_guard<std::mutex> guard(Input().lock);
    bool holds = Input().active == window || (Input().focus && TopLevelOf(Input().focus) == window);
    if (!holds) return;
  }
  {
    auto [table, guard, record] = LockWindow(window);
    DWORD thread = record ? record->threadId : 0;
    std::vector<HWND>& topLevel = table.TopLevel();
    for (auto it = topLevel.rbegin(); it != topLevel.rend() && !next; ++it) {
      WindowRecord* other = table.Find(*it);
      if (other && other->handle != window && other->threadId == thread && !other->destroying &&
          (other->style & WS_VISIBLE) && !(other->style & (WS_MINIMIZE | WS_DISABLED)))
        next = other->handle;
    }
  }
  MoveFocus(next);
  if (!next) {
    std::lock_guard<std::mutex> guard(Input().lock);
    Input().active = nullptr;
  }
}

void ForgetWindowInInput(HWND window) {
  InputWindows& input = Input();
  std::lock_guard<std::mutex> guard(input.lock);
  if (input.focus == window) input.focus = nullptr;
  if (input.capture == window) input.capture = nullptr;
  if (input.active == window) input.active = nullptr;
}

}  // namespace platform

using platform::Input;

// A window of a top-level window that is not active activates that first, which
// gives the top-level window the focus; the focus then moves on to the window, and
// the answer is the focus as activation left it.
HWND WINAPI SetFocus(HWND window) {
  if (window && !IsWindow(window)) return nullptr;
  if (window) platform::ActivateWindow(platform::TopLevelOf(window), true);
  return platform::MoveFocus(window);
}

HWND WINAPI GetFocus() {
  std::lock_guard<std::mutex> guard(Input().lock);
  return Input().focus;
}

HWND WINAPI SetCapture(HWND window) {
  if (!IsWindow(window)) return nullptr;
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(Input().lock);
    previous = Input().capture;
    Input().capture = window;
  }
  if (previous && previous != window)
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return previous;
}

BOOL WINAPI ReleaseCapture() {
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(Input().lock);
    previous = Input().capture;
    Input().capture = nullptr;
  }
  if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture() {
  std::lock_guard<std::mutex> guard(Input().lock);
  return Input().capture;
}

HWND WINAPI SetActiveWindow(HWND window) {
  if (window && !IsWindow(window)) return nullptr;
  std::lock_guard<std::mutex> guard(Input().lock);
  HWND previous = Input().active;
  Input().active = window;
  return previous;
}

HWND WINAPI GetActiveWindow() {
  std::lock_guard<std::mutex> guard(Input().lock);
  return Input().active;
}
