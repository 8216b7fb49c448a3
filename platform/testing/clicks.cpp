#include "clicks.h"

#include "platform/screen.h"
#include "ui/message_loop.h"

namespace platform::testing {

POINT CentreOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void Click(POINT at) {
  InjectMouseMove(at.x, at.y);
  ui::ProcessPendingMessages();
  InjectMouseButton(MouseButton::Left, true, at.x, at.y);
  ui::ProcessPendingMessages();
  InjectMouseButton(MouseButton::Left, false, at.x, at.y);
  ui::ProcessPendingMessages();
}

}  // namespace platform::testing
