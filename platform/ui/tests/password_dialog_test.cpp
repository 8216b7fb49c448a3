// The password dialog: keys and clicks as a person gives them (through the headless
// screen), the masked field, the answers, and the unattended mode.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/clock.h"
#include "platform/compositor.h"
#include "testing/virtual_clock_fixture.h"
#include "toolkit_fixture.h"
#include "ui/password_dialog.h"
#include "ui/timer.h"

namespace toolkit_test {
namespace {

// The dialog's buttons: OK and Cancel at the right, 80 by 26, 10 apart, 12 from the
// right and bottom edges.
POINT DialogButton(HWND dialog, int fromRight) {
  RECT rect{};
  GetWindowRect(dialog, &rect);
  return POINT{rect.right - 12 - 40 - fromRight * 90, rect.bottom - 12 - 13};
}

void Key(UINT key) {
  platform::InjectKey(key, true);
  platform::InjectKey(key, false);
}

void Type(const char* keys) {
  for (const char* c = keys; *c; ++c) Key(static_cast<UINT>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c));
}

// A key pressed with a modifier held.
void Chord(UINT modifier, UINT key) {
  platform::InjectKey(modifier, true);
  Key(key);
  platform::InjectKey(modifier, false);
}

// Puts text on the clipboard, as a chat program does when its text is copied.
void CopyToClipboard(const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

class PasswordDialogTest : public FormOnVirtualClockTest {
 protected:
  // Opens the dialog; once it is up, person(dialog) gives the input (from a timer
  // tick of the form, while the dialog's loop runs).
  std::optional<std::string> Ask(const std::function<void(HWND)>& person, const std::string& notice = "") {
    ui::Timer& timer = form->GetTimer("钟");
    timer.onTick = [&] {
      timer.SetPeriod(0);
      dialog = GetFocus();
      person(dialog);
    };
    timer.SetPeriod(100);
    platform::testing::Watchdog watchdog(60000, "the dialog was not answered");
    std::optional<std::string> answer = ui::AskPassword("输入配置密码", "请输入配置密码：", notice);
    timer.SetPeriod(0);
    return answer;
  }

  // The dialog's pixels as its window's surface holds them, while it is up.
  std::vector<uint32_t> DialogPixels(HWND window) {
    Pump();
    std::vector<uint32_t> pixels;
    platform::ForEachVisibleWindow([&](const platform::VisibleWindow& visible) {
      if (visible.window != window) return;
      const platform::SurfaceView& s = visible.surface;
      for (int y = 0; y < s.height; ++y) pixels.insert(pixels.end(), s.pixels + y * s.stride, s.pixels + y * s.stride + s.width);
    });
    return pixels;
  }

  HWND dialog = nullptr;
};

TEST_F(PasswordDialogTest, AnswersWhatWasTypedOrNothing) {
  struct Case {
    const char* what;
    std::function<void(HWND)> person;
    std::optional<std::string> answer;
  } cases[] = {
      {"typed, Return", [](HWND) { Type("s3cret"); Key(VK_RETURN); }, "s3cret"},
      {"Backspace takes the last one back",
       [](HWND) {
         Type("abcd");
         Key(VK_BACK);
         Key(VK_BACK);
         Type("x");
         Key(VK_RETURN);
       },
       "abx"},
      {"Backspace on nothing", [](HWND) { Key(VK_BACK); Type("a"); Key(VK_RETURN); }, "a"},
      {"shifted keys", [](HWND) {
         platform::InjectKey(VK_SHIFT, true);
         Type("a1");
         platform::InjectKey(VK_SHIFT, false);
         Key(VK_RETURN);
       }, "A!"},
      // The input method is off for the field: the letters typed arrive, not the
      // characters it would have made of them behind the dots.
      {"typed with an input method on",
       [](HWND) {
         platform::InjectTypingThroughInputMethod({'M', 'I', 'M', 'A'}, u"密码");
         Key(VK_RETURN);
       },
       "mima"},
      {"pasted with Ctrl+V",
       [](HWND) {
         CopyToClipboard(u"Pasted-pw1");
         Chord(VK_CONTROL, 'V');
         Key(VK_RETURN);
       },
       "Pasted-pw1"},
      {"pasted with Shift+Insert after typing",
       [](HWND) {
         CopyToClipboard(u"pw2");
         Type("ab");
         Chord(VK_SHIFT, VK_INSERT);
         Key(VK_RETURN);
       },
       "abpw2"},
      {"a pasted line end is left out",
       [](HWND) {
         CopyToClipboard(u"pw3\r\nnext line");
         Chord(VK_CONTROL, 'V');
         Key(VK_RETURN);
       },
       "pw3"},
      {"Ctrl+V on an empty clipboard",
       [](HWND) {
         ASSERT_TRUE(OpenClipboard(nullptr));
         EmptyClipboard();
         CloseClipboard();
         Type("x");
         Chord(VK_CONTROL, 'V');
         Key(VK_RETURN);
       },
       "x"},
      {"nothing typed, Return", [](HWND) { Key(VK_RETURN); }, ""},
      {"Escape", [](HWND) { Type("abc"); Key(VK_ESCAPE); }, std::nullopt},
      {"OK clicked", [](HWND d) { Type("pw"); Click(DialogButton(d, 1)); }, "pw"},
      {"Cancel clicked", [](HWND d) { Type("pw"); Click(DialogButton(d, 0)); }, std::nullopt},
      {"closed", [](HWND d) { Type("pw"); PostMessageW(d, WM_CLOSE, 0, 0); }, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string> answer = Ask(c.person);
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_NE(dialog, form->Handle()) << c.what << ": the dialog had the focus";
    EXPECT_FALSE(IsWindow(dialog)) << c.what << ": the dialog is gone once answered";
    EXPECT_TRUE(IsWindowEnabled(form->Handle())) << c.what;
    EXPECT_EQ(GetWindowTextLengthW(form->Handle()), 2) << c.what << ": the form's caption is its own";
  }
}

// What is typed shows as one dot per character: two texts of one length look the
// same, a longer one does not, and the notice is drawn when there is one.
TEST_F(PasswordDialogTest, TheFieldShowsADotPerCharacterAndNothingOfTheText) {
  auto shown = [&](const char* keys, const std::string& notice) {
    std::vector<uint32_t> pixels;
    Ask([&](HWND d) {
      Type(keys);
      pixels = DialogPixels(d);
      Key(VK_ESCAPE);
    }, notice);
    return pixels;
  };
  std::vector<uint32_t> abc = shown("abc", "");
  std::vector<uint32_t> xyz = shown("xyz", "");
  std::vector<uint32_t> none = shown("", "");
  std::vector<uint32_t> four = shown("abcd", "");
  ASSERT_FALSE(abc.empty());
  EXPECT_EQ(abc, xyz) << "the field shows nothing of the characters";
  EXPECT_NE(abc, none);
  EXPECT_NE(abc, four);
  std::vector<uint32_t> withNotice = shown("abc", "密码不正确，请重新输入。");
  EXPECT_NE(withNotice.size(), abc.size()) << "the notice takes its own line";
}

TEST_F(PasswordDialogTest, TheFormsTimersTickWhileItIsOpen) {
  int ticks = 0;
  ui::Timer& timer = form->GetTimer("钟");
  timer.onTick = [&] {
    if (++ticks == 5) Key(VK_ESCAPE);
  };
  timer.SetPeriod(100);
  platform::testing::Watchdog watchdog(60000, "the dialog was not answered");
  EXPECT_EQ(ui::AskPassword("输入配置密码", "请输入配置密码：", ""), std::nullopt);
  EXPECT_EQ(ticks, 5);
  timer.SetPeriod(0);
}

TEST(PasswordDialogUnattended, AnswersNothingAndPrintsOneLine) {
  setenv("PROMO_UNATTENDED", "1", 1);
  ::testing::internal::CaptureStdout();
  std::optional<std::string> answer = ui::AskPassword("输入配置密码", "请输入配置密码：", "密码不正确");
  std::string printed = ::testing::internal::GetCapturedStdout();
  unsetenv("PROMO_UNATTENDED");
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(printed, reinterpret_cast<const char*>(u8"输入配置密码: 请输入配置密码：\n"));
}

}  // namespace
}  // namespace toolkit_test
