// Injected input against a table: each action, and the messages (window, message,
// wParam, lParam) it must put in the queues.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "testing/message_recorder.h"
#include "win/windows.h"

namespace {

using platform::testing::Arrival;
using platform::testing::Expected;
using platform::testing::ExpectSequence;
using platform::testing::kParameters;
using platform::testing::LoggedMessage;
using platform::testing::RecordingWindows;

// An input message as the tables expect it: window, message, both parameters.
Expected Input(const char* window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Expected{window, message, Arrival::Posted, kParameters, wParam, lParam};
}

class InjectedInput : public ::testing::Test {
 protected:
  // Top-level 200x100 at (100, 100); child 50x40 at (20, 30) in it.
  void SetUp() override {
    platform::UseScreen("headless");
    top = windows.Create("top", WS_VISIBLE, {100, 100, 300, 200});
    child = windows.Create("child", WS_CHILD | WS_VISIBLE, {20, 30, 70, 70}, top);
    TakeMessages();
  }
  void TearDown() override {
    ReleaseCapture();
    platform::ReleaseHeldKeys();
    platform::InjectMouseMove(0, 0);
    DestroyWindow(top);
    TakeMessages();
  }

  // Dispatches without translating, so only the injected messages are seen.
  std::vector<LoggedMessage> TakeMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return windows.Log().Take();
  }

  void ExpectMessages(const std::function<void()>& action, const std::vector<Expected>& expected,
                      const std::string& what) {
    action();
    ExpectSequence(TakeMessages(), expected, what);
  }

  RecordingWindows windows{platform::testing::InputMessage};
  HWND top = nullptr;
  HWND child = nullptr;
};

TEST_F(InjectedInput, MouseMessagesFollowHitTestCaptureAndButtons) {
  using platform::MouseButton;
  // Child client (5, 6) is screen (125, 136); top client (150, 10) is screen (250, 110).
  struct Row {
    const char* what;
    std::function<void()> action;
    std::vector<Expected> expected;
  };
  std::vector<Row> rows = {
      {"move over the child",
       [] { platform::InjectMouseMove(125, 136); },
       {Input("child", WM_MOUSEMOVE, 0, MAKELPARAM(5, 6))}},
      {"left down",
       [] { platform::InjectMouseButton(MouseButton::Left, true, 125, 136); },
       {Input("child", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6))}},
      {"move while held",
       [] { platform::InjectMouseMove(126, 136); },
       {Input("child", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(6, 6))}},
      {"left up",
       [] { platform::InjectMouseButton(MouseButton::Left, false, 126, 136); },
       {Input("child", WM_LBUTTONUP, 0, MAKELPARAM(6, 6))}},
      {"double click",
       [] { platform::InjectMouseButton(MouseButton::Left, true, 126, 136, true); },
       {Input("child", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(6, 6))}},
      {"left up again",
       [] { platform::InjectMouseButton(MouseButton::Left, false, 126, 136); },
       {Input("child", WM_LBUTTONUP, 0, MAKELPARAM(6, 6))}},
      {"right down",
       [] { platform::InjectMouseButton(MouseButton::Right, true, 126, 136); },
       {Input("child", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(6, 6))}},
      {"right up",
       [] { platform::InjectMouseButton(MouseButton::Right, false, 126, 136); },
       {Input("child", WM_RBUTTONUP, 0, MAKELPARAM(6, 6))}},
      {"wheel: delta in the high word, the screen point in lParam",
       [] { platform::InjectMouseWheel(126, 136, -120); },
       {Input("child", WM_MOUSEWHEEL, static_cast<WPARAM>(0xFF880000u), MAKELPARAM(126, 136))}},
      // The shown top-level window holds the focus, so the keys go to it.
      {"shift held shows in the flags",
       [] {
         platform::InjectKey(VK_SHIFT, true);
         platform::InjectMouseMove(127, 136);
       },
       {Input("top", WM_KEYDOWN, VK_SHIFT, 0x00000001), Input("child", WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(7, 6))}},
      {"shift released",
       [] { platform::InjectKey(VK_SHIFT, false); },
       {Input("top", WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u))}},
      {"moving on to the parent: the child hears it leave",
       [] { platform::InjectMouseMove(250, 110); },
       {Input("child", WM_MOUSELEAVE, 0, 0), Input("top", WM_MOUSEMOVE, 0, MAKELPARAM(150, 10))}},
      {"off every window: the parent hears it leave",
       [] { platform::InjectMouseMove(5, 5); },
       {Input("top", WM_MOUSELEAVE, 0, 0)}},
      {"a click off every window goes nowhere", [] { platform::InjectMouseButton(MouseButton::Left, true, 5, 5); }, {}},
      {"release outside", [] { platform::InjectMouseButton(MouseButton::Left, false, 5, 5); }, {}},
  };
  for (const Row& row : rows) ExpectMessages(row.action, row.expected, row.what);
}

TEST_F(InjectedInput, CaptureWinsOverTheWindowUnderThePoint) {
  SetCapture(top);
  ExpectMessages([] { platform::InjectMouseButton(platform::MouseButton::Left, true, 125, 136); },
                 {Input("top", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 36))}, "down over the child");
  ExpectMessages([] { platform::InjectMouseButton(platform::MouseButton::Left, false, 95, 90); },
                 {Input("top", WM_LBUTTONUP, 0, MAKELPARAM(-5, -10))}, "up outside: negative client coordinates");
}

TEST_F(InjectedInput, KeysAndTextGoToTheFocusWithWindowsBits) {
  SetFocus(child);
  TakeMessages();
  struct Row {
    const char* what;
    std::function<void()> action;
    std::vector<Expected> expected;
  };
  std::vector<Row> rows = {
      {"A down", [] { platform::InjectKey('A', true); }, {Input("child", WM_KEYDOWN, 'A', 0x00000001)}},
      {"A repeats", [] { platform::InjectKey('A', true, true); }, {Input("child", WM_KEYDOWN, 'A', 0x40000001)}},
      {"A up",
       [] { platform::InjectKey('A', false); },
       {Input("child", WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u))}},
      {"left arrow is extended",
       [] { platform::InjectKey(VK_LEFT, true, false, true); },
       {Input("child", WM_KEYDOWN, VK_LEFT, 0x01000001)}},
      {"left arrow up",
       [] { platform::InjectKey(VK_LEFT, false, false, true); },
       {Input("child", WM_KEYUP, VK_LEFT, static_cast<LPARAM>(0xC1000001u))}},
      {"text: one WM_CHAR per UTF-16 unit",
       [] { platform::InjectText(u"中a\U0001F600"); },
       {Input("child", WM_CHAR, 0x4E2D, 1), Input("child", WM_CHAR, 'a', 1), Input("child", WM_CHAR, 0xD83D, 1),
        Input("child", WM_CHAR, 0xDE00, 1)}},
      {"composition: start, then the committed text",
       [] { platform::InjectImeComposition(u"你好"); },
       {Input("child", WM_IME_STARTCOMPOSITION, 0, 0), Input("child", WM_CHAR, 0x4F60, 1),
        Input("child", WM_CHAR, 0x597D, 1)}},
  };
  for (const Row& row : rows) ExpectMessages(row.action, row.expected, row.what);
}

// The keyboard's state changes as keys are pressed; the thread's state as it takes
// the key messages off its queue.
TEST_F(InjectedInput, KeyStateFollowsPressesAndToggles) {
  SetFocus(child);
  TakeMessages();
  EXPECT_GE(GetAsyncKeyState('A'), 0);
  platform::InjectKey('A', true);
  EXPECT_LT(GetAsyncKeyState('A'), 0);
  EXPECT_GE(GetKeyState('A'), 0);
  TakeMessages();
  EXPECT_LT(GetKeyState('A'), 0);
  platform::InjectKey('A', false);
  EXPECT_GE(GetAsyncKeyState('A'), 0);
  TakeMessages();
  EXPECT_GE(GetKeyState('A'), 0);
  int toggled = GetKeyState('A') & 1;
  platform::InjectKey('A', true);
  platform::InjectKey('A', false);
  TakeMessages();
  EXPECT_NE(GetKeyState('A') & 1, toggled);
}

// Keys held when the screen loses the keyboard go up, and mouse messages carry the
// modifiers held now.
TEST_F(InjectedInput, HeldKeysAreReleasedAndMouseFlagsAreLive) {
  SetFocus(child);
  TakeMessages();
  platform::InjectKey(VK_SHIFT, true);
  platform::InjectKey(VK_CONTROL, true);
  RECT box{};
  GetWindowRect(child, &box);
  platform::InjectMouseMove(box.left + 5, box.top + 5);
  platform::ReleaseHeldKeys();
  platform::InjectMouseMove(box.left + 6, box.top + 5);
  std::vector<LoggedMessage> moves, ups;
  for (const LoggedMessage& m : TakeMessages()) {
    if (m.message == WM_MOUSEMOVE) moves.push_back(m);
    if (m.message == WM_KEYUP) ups.push_back(m);
  }
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].wParam, MK_SHIFT | MK_CONTROL);
  EXPECT_EQ(moves[1].wParam, 0u);
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

}  // namespace
