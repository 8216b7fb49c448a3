#include <gtest/gtest.h>

#include <atomic>

#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kRelay = WM_USER + 2;

class MessagesTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
  }
  RecordingWindows windows;
};

// The pause the program uses: dispatch, wait for a timer or input, repeat.
void WaitWithMessages(DWORD ms) {
  DrainMessages();
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  while (MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, 0xFF) != WAIT_OBJECT_0) DrainMessages();
  CancelWaitableTimer(timer);
  CloseHandle(timer);
  DrainMessages();
}

struct SendJob {
  HWND target;
  UINT message;
  DWORD delayMs;
  LRESULT answer = 0;
  uint64_t answeredAt = 0;
};

DWORD WINAPI SendLater(LPVOID parameter) {
  auto* job = static_cast<SendJob*>(parameter);
  Sleep(job->delayMs);
  job->answer = SendMessageW(job->target, job->message, 7, 0);
  job->answeredAt = platform::ClockNowMs();
  return 0;
}

TEST_F(MessagesTest, WindowAnswersACrossThreadSendWhileItsThreadWaitsWithMessages) {
  Watchdog watchdog(60000, "the cross-thread send");
  HWND main = windows.Create("main", WS_VISIBLE, {0, 0, 50, 50}, nullptr,
                             [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                               if (message == kAsk) return static_cast<LRESULT>(wParam * 6);
                               return std::nullopt;
                             });
  DrainMessages();
  windows.Log().Clear();
  SendJob job{main, kAsk, 100};
  HANDLE thread = CreateThread(nullptr, 0, SendLater, &job, 0, nullptr);
  WaitWithMessages(1000);
  uint64_t waitEnded = platform::ClockNowMs();
  ExpectProgramTime(waitEnded, 1000, "the wait's end");
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(job.answer, 42);
  ExpectProgramTime(job.answeredAt, 100, "the answer");
  EXPECT_LT(job.answeredAt, waitEnded);  // answered at once, not when the wait ended
  ExpectSequence(windows.Log().Take(), {{"main", kAsk, Arrival::SentFromThread, kWParam, 7}});
}

// A worker thread owning a window that relays what it is sent back to the main window.
struct Relay {
  RecordingWindows* windows;
  HWND back;
  HWND window = nullptr;
  HANDLE ready;
};

DWORD WINAPI RelayThread(LPVOID parameter) {
  auto* relay = static_cast<Relay*>(parameter);
  HWND back = relay->back;
  // Hidden: the test is about sends, not about a second thread taking the activation.
  relay->window = relay->windows->Create("relay", 0, {0, 0, 10, 10}, nullptr,
                                         [back](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                                           if (message == kRelay) return SendMessageW(back, kAsk, wParam + 1, 0) + 1;
                                           return std::nullopt;
                                         });
  SetEvent(relay->ready);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) DispatchMessageW(&message);
  DestroyWindow(relay->window);
  return static_cast<DWORD>(message.wParam);
}

TEST_F(MessagesTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  Watchdog watchdog(60000, "the relayed send");
  HWND main = windows.Create("main", WS_VISIBLE, {0, 0, 50, 50}, nullptr,
                             [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                               if (message == kAsk) return static_cast<LRESULT>(wParam * 10);
                               return std::nullopt;
                             });
  RecordingWindows relayWindows;
  Relay relay{&relayWindows, main, nullptr, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  DWORD relayThreadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, RelayThread, &relay, 0, &relayThreadId);
  WaitForSingleObject(relay.ready, INFINITE);
  windows.Log().Clear();
  relayWindows.Log().Clear();

  // main -> relay (waits) -> main (served inside the wait) -> answers go back.
  EXPECT_EQ(SendMessageW(relay.window, kRelay, 4, 0), 51);
  ExpectSequence(relayWindows.Log().Take(), {{"relay", kRelay, Arrival::SentFromThread, kWParam, 4}});
  ExpectSequence(windows.Log().Take(), {{"main", kAsk, Arrival::SentFromThread, kWParam, 5}});

  PostThreadMessageW(relayThreadId, WM_QUIT, 3, 0);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(relay.ready);
}

TEST_F(MessagesTest, RetrievalOrderIsPostedThenQuitThenPaintThenTimer) {
  HWND main = windows.Create("main");
  DrainMessages();
  InvalidateRect(main, nullptr, FALSE);
  SetTimer(main, 5, 10, nullptr);
  PostMessageW(main, kAsk, 1, 0);
  PostQuitMessage(9);
  PostMessageW(main, kAsk, 2, 0);
  Sleep(20);
  windows.Log().Clear();
  std::vector<UINT> order;
  MSG message;
  while (order.size() < 6 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(message.message);
    if (message.message == WM_QUIT) {
      EXPECT_EQ(message.wParam, 9u);
      continue;
    }
    DispatchMessageW(&message);
    if (message.message == WM_TIMER) KillTimer(main, 5);
  }
  EXPECT_EQ(order, (std::vector<UINT>{kAsk, kAsk, WM_QUIT, WM_PAINT, WM_TIMER}));
  ExpectSequence(windows.Log().Take(), {{"main", kAsk, Arrival::Posted, kWParam, 1},
                                        {"main", kAsk, Arrival::Posted, kWParam, 2},
                                        {"main", WM_PAINT, Arrival::Posted},
                                        {"main", WM_TIMER, Arrival::Posted, kWParam, 5}});
}

TEST_F(MessagesTest, FiltersAndNoRemoveLeaveOtherMessagesQueued) {
  HWND first = windows.Create("first");
  HWND second = windows.Create("second");
  DrainMessages();
  PostMessageW(first, kAsk, 1, 0);
  PostMessageW(second, kAsk + 5, 2, 0);
  PostThreadMessageW(GetCurrentThreadId(), kAsk, 3, 0);
  MSG message{};
  struct Case {
    HWND window;
    UINT low, high, flags;
    bool found;
    HWND expectedWindow;
    WPARAM expectedW;
  } cases[] = {
      {second, 0, 0, PM_NOREMOVE, true, second, 2},
      {nullptr, kAsk + 5, kAsk + 5, PM_REMOVE, true, second, 2},
      {second, 0, 0, PM_REMOVE, false, nullptr, 0},
      {reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE, true, nullptr, 3},
      {nullptr, 0, 0, PM_REMOVE, true, first, 1},
      {nullptr, 0, 0, PM_REMOVE, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    message = MSG{};
    EXPECT_EQ(PeekMessageW(&message, c.window, c.low, c.high, c.flags), c.found ? TRUE : FALSE);
    if (c.found) {
      EXPECT_EQ(message.hwnd, c.expectedWindow);
      EXPECT_EQ(message.wParam, c.expectedW);
    }
  }
}

TEST_F(MessagesTest, PostQuitMessageEndsGetMessage) {
  PostQuitMessage(4);
  MSG message;
  EXPECT_FALSE(GetMessageW(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 4u);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, MsgWaitForMultipleObjectsAnswersWhatWokeIt) {
  // Hidden: a window that is shown and activated draws the system's own traffic.
  HWND main = windows.Create("main", 0);
  DrainMessages();
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Nothing queued: the wait times out at its deadline.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);
  ExpectProgramTime(platform::ClockNowMs(), 30);
  // A posted message answers count; a mask without it does not wake.
  PostMessageW(main, kAsk, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_TIMER), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // A signalled handle comes first, and its auto-reset event is consumed.
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  DrainMessages();
  // A timer becomes due while waiting.
  SetTimer(main, 1, 100, nullptr);
  uint64_t timerSet = platform::ClockNowMs();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_TIMER), WAIT_OBJECT_0 + 1);
  ExpectProgramTime(platform::ClockNowMs() - timerSet, 100);
  KillTimer(main, 1);
  CloseHandle(event);
}

// The program's message hook: dispatch a Tab key-down as soon as it is removed.
HHOOK gTabHook;
LRESULT CALLBACK TabHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && wParam == PM_REMOVE && lParam) {
    MSG copy = *reinterpret_cast<MSG*>(lParam);
    if (copy.message == WM_KEYDOWN && copy.wParam == VK_TAB) {
      TranslateMessage(&copy);
      DispatchMessageW(&copy);
    }
  }
  return CallNextHookEx(gTabHook, code, wParam, lParam);
}

TEST_F(MessagesTest, HookSeesATabKeyDownOnlyWhenItIsRemovedAndTheLoopStillGetsIt) {
  HWND main = windows.Create("main");
  DrainMessages();
  HookRecorder recorder(windows.Log());  // older hook: reached through CallNextHookEx
  gTabHook = SetWindowsHookExW(WH_GETMESSAGE, TabHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(gTabHook, nullptr);
  windows.Log().Clear();

  PostMessageW(main, WM_KEYDOWN, VK_TAB, 0x000F0001);
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_KEYDOWN);
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_TAB));
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_CHAR);
  DispatchMessageW(&message);
  UnhookWindowsHookEx(gTabHook);

  ExpectSequence(windows.Log().Take(), {
                                           {"main", WM_KEYDOWN, Arrival::HookNoRemove, kWParam, VK_TAB},
                                           {"main", WM_KEYDOWN, Arrival::Posted, kWParam, VK_TAB},
                                           {"main", WM_KEYDOWN, Arrival::HookRemove, kWParam, VK_TAB},
                                           {"main", WM_CHAR, Arrival::HookRemove, kWParam, '\t'},
                                           {"main", WM_CHAR, Arrival::Posted, kWParam, '\t'},
                                       });
}

LRESULT CALLBACK RewritingHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && lParam) reinterpret_cast<MSG*>(lParam)->wParam = 99;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MessagesTest, AHookMayChangeTheMessageTheCallerReceives) {
  HWND main = windows.Create("main");
  DrainMessages();
  HookRecorder recorder(windows.Log());
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, RewritingHook, nullptr, GetCurrentThreadId());
  windows.Log().Clear();
  PostMessageW(main, kAsk, 1, 0);
  MSG message;
  ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
  EXPECT_EQ(message.wParam, 99u);
  // The older hook still ran, though the newer one passed no handle on.
  ExpectSequence(windows.Log().Take(), {{"main", kAsk, Arrival::HookRemove, kWParam, 99}});
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  EXPECT_EQ(SetWindowsHookExW(WH_GETMESSAGE, RewritingHook, nullptr, 0), nullptr);
}

struct Flood {
  HWND target;
  int count;
  int answered = 0;
};

DWORD WINAPI FloodSends(LPVOID parameter) {
  auto* flood = static_cast<Flood*>(parameter);
  for (int i = 0; i < flood->count; ++i) {
    if (SendMessageW(flood->target, kAsk, static_cast<WPARAM>(i), 0) == i * 6) ++flood->answered;
    if (i % 10 == 0) Sleep(3);
  }
  return 0;
}

TEST_F(MessagesTest, EveryCrossThreadSendIsAnsweredWhileTimersRunOnTheOwner) {
  Watchdog watchdog(60000, "the flood of sends");
  int ticks = 0;
  HWND main = windows.Create("main", WS_VISIBLE, {0, 0, 10, 10}, nullptr,
                             [&ticks](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                               if (message == kAsk) return static_cast<LRESULT>(wParam * 6);
                               if (message == WM_TIMER) ++ticks;
                               return std::nullopt;
                             });
  SetTimer(main, 1, 10, nullptr);
  Flood flood{main, 300};
  HANDLE thread = CreateThread(nullptr, 0, FloodSends, &flood, 0, nullptr);
  while (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) WaitWithMessages(7);
  CloseHandle(thread);
  KillTimer(main, 1);
  EXPECT_EQ(flood.answered, 300);
  EXPECT_EQ(windows.Log().CountOf(kAsk), 300u);
  EXPECT_GT(ticks, 0);
}

TEST_F(MessagesTest, InSendMessageTellsACrossThreadSend) {
  std::atomic<int> inSend{-1};
  HWND main = windows.Create("main", WS_VISIBLE, {0, 0, 10, 10}, nullptr,
                             [&inSend](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               if (message == kAsk) inSend = InSendMessage();
                               return std::nullopt;
                             });
  SendMessageW(main, kAsk, 0, 0);
  EXPECT_EQ(inSend, FALSE);
  SendJob job{main, kAsk, 1};
  HANDLE thread = CreateThread(nullptr, 0, SendLater, &job, 0, nullptr);
  PumpMessagesUntil([&] { return inSend == TRUE; });
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace
