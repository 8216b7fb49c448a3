// Keyboard focus, mouse capture and the active window. The program has one thread
// with windows that take input, so these are kept once for the process rather than
// per thread: the screens read them from wherever they run.
#include <mutex>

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
  WindowTable& table = WindowTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  WindowRecord* record = table.Find(window);
  while (record && record->parent) record = table.Find(record->parent);
  return record ? record->handle : nullptr;
}

}  // namespace

void ForgetWindowInInput(HWND window) {
  InputWindows& input = Input();
  std::lock_guard<std::mutex> guard(input.lock);
  if (input.focus == window) input.focus = nullptr;
  if (input.capture == window) input.capture = nullptr;
  if (input.active == window) input.active = nullptr;
}

}  // namespace platform

using platform::Input;

HWND WINAPI SetFocus(HWND window) {
  if (window && !IsWindow(window)) return nullptr;
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(Input().lock);
    previous = Input().focus;
    if (previous == window) return previous;
    Input().focus = window;
    if (window) Input().active = platform::TopLevelOf(window);
  }
  if (previous && IsWindow(previous)) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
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
