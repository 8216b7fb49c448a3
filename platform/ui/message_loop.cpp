// The message loop of the user-interface thread. It presents the screen between
// messages and wakes at least every 16 ms of program time so that the presenter can
// pump its own events; it never spins.
#include "control_state.h"
#include "platform/screen.h"
#include "ui/form.h"
#include "ui/message_loop.h"
#include "win/kernel.h"

namespace ui {
namespace {

constexpr DWORD kPresentIntervalMs = 16;

void Present() {
  if (platform::Screen* screen = platform::CurrentScreen()) screen->Present();
}

}  // namespace

void RunMessageLoop(const Form& form) {
  HWND window = form.Handle();
  while (IsWindow(window)) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      DispatchLoopMessage(message);
      if (!IsWindow(window)) return;
    }
    Present();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kPresentIntervalMs, QS_ALLINPUT);
  }
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    DispatchLoopMessage(message);
  }
}

void DispatchLoopMessage(const MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

}  // namespace ui
