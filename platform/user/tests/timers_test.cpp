#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;
using Firing = std::pair<UINT_PTR, uint64_t>;  // timer id, program time

class TimersTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
    main = windows.Create("main", WS_VISIBLE, {0, 0, 10, 10}, nullptr,
                          [this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                            if (message == WM_TIMER) firings.emplace_back(wParam, platform::ClockNowMs());
                            return std::nullopt;
                          });
    DrainMessages();
  }
  RecordingWindows windows;
  HWND main = nullptr;
  std::vector<Firing> firings;
};

TEST_F(TimersTest, TimersFireInDueOrderOnTheVirtualClock) {
  SetTimer(main, 1, 100, nullptr);
  SetTimer(main, 2, 250, nullptr);
  PumpMessagesUntil([&] { return platform::ClockNowMs() >= 600; });
  // Timers due at the same moment come in the order they were set.
  EXPECT_EQ(firings, (std::vector<Firing>{{1, 100}, {1, 200}, {2, 250}, {1, 300}, {1, 400}, {1, 500}, {2, 500},
                                          {1, 600}}));
}

TEST_F(TimersTest, NextDueTimeCountsFromTheDelivery) {
  SetTimer(main, 1, 100, nullptr);
  Sleep(350);  // three periods pass unobserved: one WM_TIMER, not three
  PumpMessagesUntil([&] { return firings.size() >= 2; });
  EXPECT_EQ(firings, (std::vector<Firing>{{1, 350}, {1, 450}}));
}

TEST_F(TimersTest, SettingTheSameIdRestartsAndKillTimerStops) {
  SetTimer(main, 3, 100, nullptr);
  Sleep(80);
  EXPECT_EQ(SetTimer(main, 3, 100, nullptr), 3u);  // restarts: due at 180, not 100
  PumpMessagesUntil([&] { return firings.size() >= 1; });
  EXPECT_EQ(firings, (std::vector<Firing>{{3, 180}}));
  EXPECT_TRUE(KillTimer(main, 3));
  EXPECT_FALSE(KillTimer(main, 3));
  MSG message;
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_TIMER), WAIT_TIMEOUT);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

std::vector<Firing>* gProcFirings;
void CALLBACK RecordTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time) {
  EXPECT_EQ(message, WM_TIMER);
  gProcFirings->emplace_back(id, time);
}

TEST_F(TimersTest, ThreadTimerWithAProcedureCallsIt) {
  std::vector<Firing> procFirings;
  gProcFirings = &procFirings;
  UINT_PTR id = SetTimer(nullptr, 0, 40, RecordTimerProc);
  ASSERT_NE(id, 0u);
  PumpMessagesUntil([&] { return procFirings.size() >= 2; });
  EXPECT_EQ(procFirings, (std::vector<Firing>{{id, 40}, {id, 80}}));
  EXPECT_TRUE(firings.empty());  // the window procedure saw none of them
  EXPECT_TRUE(KillTimer(nullptr, id));
  // A posted WM_TIMER naming a procedure that no timer has is not a call.
  PostMessageW(main, WM_TIMER, 9, reinterpret_cast<LPARAM>(&RecordTimerProc));
  DrainMessages();
  EXPECT_EQ(procFirings.size(), 2u);
}

TEST_F(TimersTest, DestroyingTheWindowKillsItsTimers) {
  HWND other = windows.Create("other");
  SetTimer(other, 1, 50, nullptr);
  DestroyWindow(other);
  EXPECT_FALSE(KillTimer(other, 1));
  EXPECT_EQ(SetTimer(other, 1, 50, nullptr), 0u);  // a stale handle is refused
}

TEST_F(TimersTest, WaitableTimerAndWindowTimerInterleaveInDueOrder) {
  std::vector<std::pair<const char*, uint64_t>> events;
  SetTimer(main, 1, 300, nullptr);
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -200 * 10000LL;
  SetWaitableTimer(timer, &due, 200, nullptr, nullptr, FALSE);
  while (platform::ClockNowMs() < 600) {
    size_t before = firings.size();
    DWORD woke = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) events.emplace_back("waitable", platform::ClockNowMs());
    DrainMessages();
    if (firings.size() > before) events.emplace_back("window", firings.back().second);
  }
  CloseHandle(timer);
  std::vector<std::pair<const char*, uint64_t>> expected = {
      {"waitable", 200}, {"window", 300}, {"waitable", 400}, {"waitable", 600}, {"window", 600}};
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(events[i].first, expected[i].first) << i;
    EXPECT_EQ(events[i].second, expected[i].second) << i;
  }
}

}  // namespace
