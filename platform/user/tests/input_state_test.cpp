// What the stand-in's keyboard and cursor state give the messages: these tests set
// that state with the stand-in's own calls (the desktop's keys, caps lock and layout,
// the cursor), so they run on Linux only.
#include <gtest/gtest.h>

#include "platform/input_state.h"
#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

constexpr UINT kAsk = WM_USER + 1;

class InputStateTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
    platform::ResetKeyStates();
  }
  RecordingWindows windows;
};

TEST_F(InputStateTest, MessagesCarryTheirRetrievalTimeAndTheCursor) {
  HWND main = windows.Create("main");
  DrainMessages();
  platform::SetCursorPosition(POINT{12, 34});
  PostMessageW(main, kAsk, 0, 0);
  Sleep(250);
  MSG message;
  ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
  EXPECT_EQ(message.time, 250u);
  EXPECT_EQ(message.pt.x, 12);
  EXPECT_EQ(message.pt.y, 34);
  EXPECT_EQ(GetMessageTime(), 250u);
}

TEST_F(InputStateTest, TranslateMessagePostsTheCharacterOfAKey) {
  HWND main = windows.Create("main");
  DrainMessages();
  struct Case {
    UINT key;
    bool shift;
    bool caps;
    bool control;
    WPARAM character;  // 0: no WM_CHAR
  } cases[] = {
      {'A', false, false, false, 'a'}, {'A', true, false, false, 'A'}, {'A', false, true, false, 'A'},
      {'A', true, true, false, 'a'},   {'7', false, false, false, '7'}, {'7', true, false, false, '&'},
      {'4', true, false, false, '$'},  {'1', true, true, false, '!'},   {0xBA, false, false, false, ';'},
      {0xBA, true, false, false, ':'}, {0xBF, true, false, false, '?'}, {0xDE, true, false, false, '"'},
      {0xC0, true, false, false, '~'}, {VK_SPACE, false, false, false, ' '}, {VK_TAB, false, false, false, 9},
      {VK_TAB, true, false, false, 9}, {VK_RETURN, false, false, false, 13}, {VK_BACK, false, false, false, 8},
      {VK_ESCAPE, false, false, false, 27}, {VK_LEFT, false, false, false, 0}, {VK_SHIFT, true, false, false, 0},
      {'A', false, false, true, 1},    {'1', false, false, true, 0},   {'V', true, false, true, 22},
  };
  for (const Case& c : cases) {
    platform::ResetKeyStates();
    if (c.shift) platform::SetKeyDown(VK_SHIFT, true);
    if (c.control) platform::SetKeyDown(VK_CONTROL, true);
    if (c.caps) {
      platform::SetKeyDown(VK_CAPITAL, true);
      platform::SetKeyDown(VK_CAPITAL, false);
    }
    MSG key{main, WM_KEYDOWN, c.key, 1, 0, {}};
    EXPECT_EQ(TranslateMessage(&key), c.character ? TRUE : FALSE) << c.key;
    MSG message{};
    bool posted = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(posted, c.character != 0) << c.key;
    if (posted) {
      EXPECT_EQ(message.message, WM_CHAR);
      EXPECT_EQ(message.wParam, c.character) << c.key;
    }
  }
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  platform::ResetKeyStates();
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

// The keyboard now and the state as of the retrieved key messages: a key message
// handled late is translated with the modifiers held when its key went down, and a
// character the desktop's layout gave for a key is what TranslateMessage makes of it.
TEST_F(InputStateTest, KeyMessagesAreTranslatedWithTheStateOfTheirOwnTime) {
  HWND main = windows.Create("main");
  DrainMessages();
  platform::ResetKeyStates();
  auto post = [&](UINT message, UINT key) {
    platform::SetAsyncKeyDown(key, message == WM_KEYDOWN);
    PostMessageW(main, message, key, message == WM_KEYDOWN ? 1 : static_cast<LPARAM>(0xC0000001u));
  };
  // Shift+Q, then q, all queued before the thread looks: "Qq".
  post(WM_KEYDOWN, VK_SHIFT);
  post(WM_KEYDOWN, 'Q');
  post(WM_KEYUP, 'Q');
  post(WM_KEYUP, VK_SHIFT);
  post(WM_KEYDOWN, 'Q');
  post(WM_KEYUP, 'Q');
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
  std::u16string typed;
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_KEYDOWN && message.wParam == 'Q') {
      EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, typed.empty()) << "shift as of the first Q only";
    }
    if (message.message == WM_CHAR) typed += static_cast<char16_t>(message.wParam);
    TranslateMessage(&message);
  }
  EXPECT_EQ(typed, u"Qq");

  // A layout that types 'z' on the key a US layout calls Y, and a shifted '2' as '"'.
  platform::SetLayoutCharacter('Y', u'z');
  platform::SetAsyncKeyDown(VK_SHIFT, true);
  platform::SetLayoutCharacter('2', u'"');
  platform::SetAsyncKeyDown(VK_SHIFT, false);
  typed.clear();
  post(WM_KEYDOWN, 'Y');
  post(WM_KEYDOWN, VK_SHIFT);
  post(WM_KEYDOWN, '2');
  post(WM_KEYUP, VK_SHIFT);
  post(WM_KEYDOWN, '2');
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_CHAR) typed += static_cast<char16_t>(message.wParam);
    TranslateMessage(&message);
  }
  EXPECT_EQ(typed, u"z\"2");
  platform::ResetKeyStates();
}

}  // namespace
