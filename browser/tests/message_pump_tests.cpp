// Waits that keep dispatching, the engine start and the Tab message hook.
#include "engine_setup.h"
#include "message_pump.h"
#include "platform/clock.h"
#ifndef _WIN32
#include "platform/input_state.h"
#endif
#include "test_support.h"
#include "ui/ui.h"

namespace {

using browser_test::BrowserTest;
using browser_test::Received;
using browser_test::RecordedMessages;
using browser_test::SameSequence;

using WaitTest = BrowserTest;

TEST_F(WaitTest, ZeroAndNegativeDispatchAndReturnAtOnce) {
  HWND host = MakeHostWindow();
  for (int32_t ms : {0, -5}) {
    SCOPED_TRACE(ms);
    RecordedMessages().clear();
    PostMessageW(host, WM_USER + 3, 1, 2);
    uint64_t before = platform::ClockNowMs();
    WaitWithMessages(ms);
    // No program time passes on the virtual clock; a real one (Windows) may tick on.
    if (platform::GetClockMode() == platform::ClockMode::Virtual)
      EXPECT_EQ(platform::ClockNowMs(), before);
    else
      EXPECT_LT(platform::ClockNowMs() - before, 100u);
    EXPECT_TRUE(Received(WM_USER + 3));
  }
}

TEST_F(WaitTest, TimerFiresInsideALongWait) {
  HWND host = MakeHostWindow();
  SetTimer(host, 7, 1000, nullptr);
  uint64_t start = platform::ClockNowMs();
  WaitWithMessages(5000);
  KillTimer(host, 7);
  int ticks = 0;
  for (const auto& message : RecordedMessages())
    if (message.message == WM_TIMER && message.wParam == 7) ++ticks;
  EXPECT_GE(ticks, 4);
  EXPECT_GE(platform::ClockNowMs() - start, 5000u);
}

TEST_F(WaitTest, MessagePostedDuringTheWaitIsDispatchedInside) {
  HWND host = MakeHostWindow();
  struct Poster {
    static DWORD WINAPI Run(LPVOID window) {
      Sleep(300);
      PostMessageW(static_cast<HWND>(window), WM_USER + 9, 0, 0);
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Poster::Run, host, 0, nullptr);
  WaitWithMessages(1000);
  EXPECT_TRUE(Received(WM_USER + 9));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

TEST_F(WaitTest, QuitEndsTheWaitAndStaysQueued) {
  PostQuitMessage(3);
  uint64_t start = platform::ClockNowMs();
  WaitWithMessages(10000);
  EXPECT_LT(platform::ClockNowMs() - start, 10000u);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
}

// The hook is installed once per process, on the thread of the first start; the
// tests run on that thread.
using HookTest = BrowserTest;

TEST_F(HookTest, EngineStartWithoutSettingsInstallsTheHookOnce) {
  InitializeEngine();
  EXPECT_TRUE(SameSequence(Calls(), {"wkeInitialize()"}));
  HHOOK hook = MessageHookHandle();
  ASSERT_NE(hook, nullptr);
  EXPECT_TRUE(InstallMessageHook());
  EXPECT_EQ(MessageHookHandle(), hook);
}

TEST_F(HookTest, EngineStartWithSettingsPassesTheImage) {
  EngineSettings settings;
  settings.mask = kSettingsProxy;
  settings.proxy.host = "proxy.test";
  settings.proxy.port = 8080;
  InitializeEngine(&settings);
  std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("wkeInitializeEx(0x", 0), 0u) << calls[0];
  std::vector<uint8_t> expected(kWkeSettingsImageSize, 0);
  PackEngineSettings(expected.data(), settings);
  std::vector<uint8_t> passed(kWkeSettingsImageSize, 0xEE);
  ASSERT_EQ(control.ScriptedSettingsImage(passed.data(), static_cast<int>(passed.size())), kWkeSettingsImageSize);
  EXPECT_EQ(passed, expected);
  EXPECT_NE(MessageHookHandle(), nullptr);
}

#ifndef _WIN32
// Every loop of the thread (the browser's waits, the toolkit's loop) hands a key to
// its window once: a Tab key-down through the hook only, everything else through the
// loop, each with its one character. (The shift key is set in the stand-in's key
// state directly.)
TEST_F(HookTest, EveryKeyReachesTheFocusedWindowOnceWhicheverLoopRetrievesIt) {
  ASSERT_TRUE(InstallMessageHook());
  HWND host = MakeHostWindow();
  SetFocus(host);
  struct Loop {
    const char* name;
    void (*run)();
  };
  struct KeyCase {
    UINT message;
    WPARAM key;
    bool shift;
    WPARAM character;  // 0: none
  };
  auto count = [](UINT message, WPARAM wParam) {
    int n = 0;
    for (const auto& m : RecordedMessages()) n += m.message == message && m.wParam == wParam;
    return n;
  };
  for (const Loop& loop : {Loop{"WaitWithMessages", [] { WaitWithMessages(0); }},
                           Loop{"toolkit", [] { ui::ProcessPendingMessages(); }}}) {
    for (const KeyCase& c : {KeyCase{WM_KEYDOWN, VK_TAB, false, '\t'}, KeyCase{WM_KEYDOWN, VK_TAB, true, '\t'},
                             KeyCase{WM_KEYUP, VK_TAB, false, 0}, KeyCase{WM_KEYDOWN, 'A', false, 'a'},
                             KeyCase{WM_KEYDOWN, 'A', true, 'A'}}) {
      SCOPED_TRACE(std::string(loop.name) + " message " + std::to_string(c.message) + " key " +
                   std::to_string(c.key) + (c.shift ? " with shift" : ""));
      platform::ResetKeyStates();
      if (c.shift) platform::SetKeyDown(VK_SHIFT, true);
      RecordedMessages().clear();
      PostMessageW(host, c.message, c.key, 0x000F0001);
      loop.run();
      EXPECT_EQ(count(c.message, c.key), 1);
      int characters = 0;
      for (const auto& m : RecordedMessages()) characters += m.message == WM_CHAR;
      EXPECT_EQ(characters, c.character ? 1 : 0);
      if (c.character) EXPECT_EQ(count(WM_CHAR, c.character), 1);
    }
  }
  platform::ResetKeyStates();
}
#endif

}  // namespace
