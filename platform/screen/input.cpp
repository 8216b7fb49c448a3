// Injected input: turns what a user does into the messages Windows would queue.
// Mouse messages go to the capture window, else to the window under the point;
// keys and characters go to the focused window. Key and pointer state go to the
// window system's input state: the keyboard now (GetAsyncKeyState, the flags of mouse
// messages) and, as the key messages are retrieved, GetKeyState. Every
// window hears WM_MOUSELEAVE when the pointer moves on to another window, as if each
// had asked TrackMouseEvent for it: buttons need it to drop their mouse-over look.
#include <mutex>

#include "platform/compositor.h"
#include "platform/input_state.h"
#include "platform/screen.h"
#include "screen_parts.h"
#include "win/user.h"

namespace platform {
namespace {

struct InputState {
  std::mutex lock;
  bool buttons[3] = {false, false, false};
  HWND hovered = nullptr;  // the window the pointer is over
};

InputState& State() {
  static InputState state;
  return state;
}

WPARAM MouseKeyFlags() {
  InputState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  WPARAM flags = 0;
  if (state.buttons[0]) flags |= MK_LBUTTON;
  if (state.buttons[1]) flags |= MK_RBUTTON;
  if (state.buttons[2]) flags |= MK_MBUTTON;
  if (IsAsyncKeyDown(VK_SHIFT)) flags |= MK_SHIFT;
  if (IsAsyncKeyDown(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

// Capture wins; otherwise the window under the point.
HWND MouseTarget(int x, int y) {
  if (HWND capture = GetCapture()) return capture;
  return WindowFromPoint(POINT{x, y});
}

LPARAM ClientPoint(HWND window, int x, int y) {
  POINT point{x, y};
  ScreenToClient(window, &point);
  return MAKELPARAM(point.x, point.y);
}

int ButtonIndex(MouseButton button) {
  switch (button) {
    case MouseButton::Left: return 0;
    case MouseButton::Right: return 1;
    case MouseButton::Middle: return 2;
  }
  return 0;
}

UINT ButtonMessage(MouseButton button, bool down, bool doubleClick) {
  static constexpr UINT kMessages[3][3] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
  };
  const UINT* row = kMessages[ButtonIndex(button)];
  if (!down) return row[1];
  return doubleClick ? row[2] : row[0];
}

void PostToFocus(UINT message, WPARAM wParam, LPARAM lParam) {
  if (HWND focus = GetFocus()) PostMessageW(focus, message, wParam, lParam);
}

}  // namespace

void InjectMouseMove(int x, int y) {
  SetCursorPosition(POINT{x, y});
  HWND under = WindowFromPoint(POINT{x, y});
  HWND left = nullptr;
  {
    InputState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.hovered != under) left = state.hovered;
    state.hovered = under;
  }
  if (left && IsWindow(left)) PostMessageW(left, WM_MOUSELEAVE, 0, 0);
  HWND target = MouseTarget(x, y);
  if (!target) return;
  PostMessageW(target, WM_MOUSEMOVE, MouseKeyFlags(), ClientPoint(target, x, y));
}

void InjectMouseButton(MouseButton button, bool down, int x, int y, bool doubleClick) {
  SetCursorPosition(POINT{x, y});
  {
    InputState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.buttons[ButtonIndex(button)] = down;
  }
  HWND target = MouseTarget(x, y);
  if (!target) return;
  // The flags describe the buttons after the change, as Windows reports them.
  PostMessageW(target, ButtonMessage(button, down, doubleClick), MouseKeyFlags(), ClientPoint(target, x, y));
}

void InjectMouseWheel(int x, int y, int delta) {
  HWND target = MouseTarget(x, y);
  if (!target) return;
  WPARAM wParam = (MouseKeyFlags() & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16);
  PostMessageW(target, WM_MOUSEWHEEL, wParam, MAKELPARAM(x, y));
}

void InjectKey(UINT virtualKey, bool down, bool repeat, bool extended) {
  bool wasDown = IsAsyncKeyDown(virtualKey);
  SetAsyncKeyDown(virtualKey, down);
  // Repeat count 1; bit 24 extended; bit 30 the previous state; bit 31 the transition.
  DWORD bits = 1;
  if (extended) bits |= 1u << 24;
  if (down) {
    if (repeat || wasDown) bits |= 1u << 30;
  } else {
    bits |= (1u << 30) | (1u << 31);
  }
  PostToFocus(down ? WM_KEYDOWN : WM_KEYUP, virtualKey, static_cast<LPARAM>(bits));
}

void ReleaseHeldKeys() {
  for (UINT key = 1; key < 256; ++key)
    if (IsAsyncKeyDown(key)) InjectKey(key, false);
}

void InjectText(const std::u16string& text) {
  for (char16_t unit : text) PostToFocus(WM_CHAR, unit, 1);
}

void InjectImeStart() { PostToFocus(WM_IME_STARTCOMPOSITION, 0, 0); }

void InjectImeComposition(const std::u16string& committed) {
  InjectImeStart();
  InjectText(committed);
}

void InjectTypingThroughInputMethod(const std::vector<UINT>& keys, const std::u16string& committed) {
  HWND focus = GetFocus();
  if (focus && InputMethodAllowed(focus)) {
    InjectImeComposition(committed);
    return;
  }
  for (UINT key : keys) {
    InjectKey(key, true);
    InjectKey(key, false);
  }
}

}  // namespace platform

