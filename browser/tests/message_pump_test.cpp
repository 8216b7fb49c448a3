// Waits that keep dispatching, the engine start and the Tab message hook.
#include "engine_setup.h"
#include "message_pump.h"
#include "platform/clock.h"
#ifndef _WIN32
#include "platform/input_state.h"
#endif
#include "test_support.h"
#include "ui/message_loop.h"

namespace {

using browser_test::BrowserTest;
using platform::testing::SameSequence;

using WaitTest = BrowserTest;

TEST_F(WaitTest, ZeroAndNegativeDispatchAndReturnAtOnce) {
  HWND host = MakeHostWindow();
  for (int32_t ms : {0, -5}) {
    SCOPED_TRACE(ms);
    HostLog().Clear();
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
  EXPECT_GE(HostLog().CountOf(WM_TIMER, 7), 4u);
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

// A Tab taken off the queue by another loop while a sent message is served inside
// the wait's own retrieval leaves no mark behind: the messages the wait then takes
// (the Tab's character first) reach their window, and the Tab reached it once.
constexpr UINT kServeInnerLoop = WM_USER + 50;

// The host's answer to kServeInnerLoop.
std::optional<LRESULT> ServeInnerLoop(HWND window, UINT message, WPARAM, LPARAM) {
  if (message != kServeInnerLoop) return std::nullopt;
  // An ordinary message and a Tab arrive; a loop of its own, which knows nothing of
  // the hook's mark, takes the key-downs only.
  PostMessageW(window, WM_USER + 3, 0, 0);
  PostMessageW(window, WM_KEYDOWN, VK_TAB, 0x000F0001);
  MSG inner{};
  while (PeekMessageW(&inner, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
    if (!(inner.message == WM_KEYDOWN && inner.wParam == VK_TAB)) DispatchMessageW(&inner);
  return 1;
}

TEST_F(HookTest, ATabTakenWhileASentMessageIsServedDropsNoLaterMessage) {
  ASSERT_TRUE(InstallMessageHook());
  HWND host = hosts->Create("inner", WS_VISIBLE, {0, 0, 100, 100}, nullptr, ServeInnerLoop);
  ASSERT_NE(host, nullptr);
  SetFocus(host);
  HostLog().Clear();
  struct Sender {
    static DWORD WINAPI Run(LPVOID window) {
      SendMessageW(static_cast<HWND>(window), kServeInnerLoop, 0, 0);
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Sender::Run, host, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The sent message is served inside the wait's own retrieval of messages.
  WaitWithMessages(1000);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(HostLog().CountOf(WM_KEYDOWN, VK_TAB), 1u);
  EXPECT_EQ(HostLog().CountOf(WM_CHAR, '\t'), 1u)
      << "the Tab's character, the next message the wait took, was dropped";
  EXPECT_EQ(HostLog().CountOf(WM_USER + 3), 1u);
  DestroyWindow(host);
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
  for (const Loop& loop : {Loop{"WaitWithMessages", [] { WaitWithMessages(0); }},
                           Loop{"toolkit", [] { ui::ProcessPendingMessages(); }}}) {
    for (const KeyCase& c : {KeyCase{WM_KEYDOWN, VK_TAB, false, '\t'}, KeyCase{WM_KEYDOWN, VK_TAB, true, '\t'},
                             KeyCase{WM_KEYUP, VK_TAB, false, 0}, KeyCase{WM_KEYDOWN, 'A', false, 'a'},
                             KeyCase{WM_KEYDOWN, 'A', true, 'A'}}) {
      SCOPED_TRACE(std::string(loop.name) + " message " + std::to_string(c.message) + " key " +
                   std::to_string(c.key) + (c.shift ? " with shift" : ""));
      platform::ResetKeyStates();
      if (c.shift) platform::SetKeyDown(VK_SHIFT, true);
      HostLog().Clear();
      PostMessageW(host, c.message, c.key, 0x000F0001);
      loop.run();
      EXPECT_EQ(HostLog().CountOf(c.message, c.key), 1u);
      EXPECT_EQ(HostLog().CountOf(WM_CHAR), c.character ? 1u : 0u);
      if (c.character) {
        EXPECT_EQ(HostLog().CountOf(WM_CHAR, c.character), 1u);
      }
    }
  }
  platform::ResetKeyStates();
}
#endif

}  // namespace
