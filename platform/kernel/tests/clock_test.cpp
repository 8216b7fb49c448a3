#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <utility>
#include <vector>

#include "kernel/scheduler.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using platform::ClockNowMs;
using platform::testing::VirtualClockTest;
using platform::testing::Watchdog;

// What the worker threads of a test log: (name, program time).
struct EventLog {
  std::mutex lock;
  std::vector<std::pair<int, uint64_t>> entries;
  void Add(int name) {
    std::lock_guard<std::mutex> guard(lock);
    entries.emplace_back(name, ClockNowMs());
  }
};

struct Sleeper {
  EventLog* log;
  DWORD ms;
};

DWORD WINAPI SleepThenLog(LPVOID parameter) {
  auto* sleeper = static_cast<Sleeper*>(parameter);
  Sleep(sleeper->ms);
  sleeper->log->Add(static_cast<int>(sleeper->ms));
  return 0;
}

using ClockTest = VirtualClockTest;

TEST_F(ClockTest, TenSecondSleepMovesProgramTimeAndCostsNoRealTime) {
  auto realStart = std::chrono::steady_clock::now();
  uint64_t start = ClockNowMs();
  Sleep(10000);
  EXPECT_EQ(ClockNowMs() - start, 10000u);
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(ClockNowMs()));
  // Generous: a real 10-second wait would be far above it.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST_F(ClockTest, SleepingThreadsWakeInDeadlineOrderAtTheirDeadlines) {
  Watchdog watchdog(5000, "three sleepers");
  EventLog log;
  Sleeper sleepers[] = {{&log, 300}, {&log, 100}, {&log, 200}};
  std::vector<HANDLE> threads;
  for (Sleeper& sleeper : sleepers) threads.push_back(CreateThread(nullptr, 0, SleepThenLog, &sleeper, 0, nullptr));
  for (HANDLE thread : threads) {
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
  }
  std::vector<std::pair<int, uint64_t>> expected = {{100, 100}, {200, 200}, {300, 300}};
  EXPECT_EQ(log.entries, expected);
}

TEST_F(ClockTest, AdvanceClockWakesEveryPassedDeadlineInOrder) {
  EventLog log;
  Sleeper sleepers[] = {{&log, 40}, {&log, 10}, {&log, 500}};
  std::vector<HANDLE> threads;
  for (Sleeper& sleeper : sleepers) threads.push_back(CreateThread(nullptr, 0, SleepThenLog, &sleeper, 0, nullptr));
  EXPECT_TRUE(platform::AdvanceClock(100));
  EXPECT_EQ(ClockNowMs(), 100u);
  {
    std::lock_guard<std::mutex> guard(log.lock);
    std::vector<std::pair<int, uint64_t>> expected = {{10, 10}, {40, 40}};
    EXPECT_EQ(log.entries, expected);
  }
  for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(log.entries.back(), (std::pair<int, uint64_t>{500, 500}));
  for (HANDLE thread : threads) CloseHandle(thread);
}

TEST_F(ClockTest, PeriodicWaitableTimerFiresOncePerPeriodAndAutoResets) {
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  ASSERT_NE(timer, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -100 * 10000LL;
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 250, nullptr, nullptr, FALSE));
  std::vector<uint64_t> firings;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(WaitForSingleObject(timer, INFINITE), WAIT_OBJECT_0);
    firings.push_back(ClockNowMs());
    // Consumed: an immediate second wait finds it unsignalled.
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  }
  EXPECT_EQ(firings, (std::vector<uint64_t>{100, 350, 600}));
  EXPECT_TRUE(CancelWaitableTimer(timer));
  EXPECT_EQ(WaitForSingleObject(timer, 1000), WAIT_TIMEOUT);
  EXPECT_EQ(ClockNowMs(), 1600u);
  EXPECT_TRUE(CloseHandle(timer));
}

TEST_F(ClockTest, ManualResetTimerStaysSignalled) {
  HANDLE timer = CreateWaitableTimerA(nullptr, TRUE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -1;  // 100 ns rounds up to a whole millisecond
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(timer, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ClockNowMs(), 1u);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
  CloseHandle(timer);
}

struct EventSetter {
  HANDLE event;
  DWORD delay;
};

DWORD WINAPI SetEventLater(LPVOID parameter) {
  auto* setter = static_cast<EventSetter*>(parameter);
  Sleep(setter->delay);
  SetEvent(setter->event);
  return 0;
}

TEST_F(ClockTest, EventSetByAnotherThreadEndsTheWaitAtThatTime) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EventSetter setter{event, 75};
  HANDLE thread = CreateThread(nullptr, 0, SetEventLater, &setter, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ClockNowMs(), 75u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // auto-reset
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(thread);
  CloseHandle(event);
}

struct TwoEvents {
  HANDLE own;    // the thread waits for this one
  HANDLE other;  // and never for this one
  DWORD threadId = 0;
};

DWORD WINAPI WaitForOwnEvent(LPVOID parameter) {
  auto* events = static_cast<TwoEvents*>(parameter);
  return WaitForSingleObject(events->own, INFINITE);
}

// Setting an event wakes the threads that wait for it, and no other: a thread waiting
// for something else (the repaint thread's sleep beside a script's reply) sleeps on.
TEST_F(ClockTest, SettingAnEventWakesOnlyItsOwnWaiters) {
  Watchdog watchdog(5000, "a thread waiting for its own event");
  TwoEvents events{CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, WaitForOwnEvent, &events, 0, &events.threadId);
  Sleep(10);  // it waits by now: time moves only once every thread is blocked
  platform::Scheduler& scheduler = platform::Scheduler::Instance();
  const uint64_t wakes = scheduler.WakesOf(events.threadId);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SetEvent(events.other));
  EXPECT_EQ(scheduler.WakesOf(events.threadId), wakes) << "another event's setting woke the thread";
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(events.own));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(events.own);
  CloseHandle(events.other);
}

TEST_F(ClockTest, BadHandlesAreRefused) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(event));
  LARGE_INTEGER due;
  due.QuadPart = -1;
  EXPECT_FALSE(SetWaitableTimer(event, &due, 0, nullptr, nullptr, FALSE));
}

DWORD WINAPI ReportThreadId(LPVOID parameter) {
  *static_cast<DWORD*>(parameter) = GetCurrentThreadId();
  return 0;
}

TEST_F(ClockTest, ThreadsHaveTheirOwnIdsAndErrorCodes) {
  DWORD seen = 0;
  DWORD reported = 0;
  SetLastError(1234);
  HANDLE thread = CreateThread(nullptr, 0, ReportThreadId, &seen, 0, &reported);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(seen, reported);
  EXPECT_NE(seen, GetCurrentThreadId());
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  CloseHandle(thread);
}

TEST_F(ClockTest, WallClockFollowsProgramTime) {
  int64_t wall = platform::ClockWallMs();
  Sleep(3000);
  EXPECT_EQ(platform::ClockWallMs() - wall, 3000);
  EXPECT_TRUE(std::regex_match(platform::LocalDateTimeText(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST(ScaledClockTest, ProgramTimeRunsFasterThanRealTime) {
  platform::SetClockMode(platform::ClockMode::Scaled, 0.01);
  auto realStart = std::chrono::steady_clock::now();
  Sleep(2000);
  EXPECT_GE(ClockNowMs(), 2000u);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(1500));
  EXPECT_FALSE(platform::AdvanceClock(10));
  platform::ResetClock();
  EXPECT_EQ(platform::GetClockMode(), platform::ClockMode::Real);
}

}  // namespace

namespace {

TEST_F(ClockTest, AWaitKeepsItsRemainingTimeAcrossAModeChange) {
  EventLog log;
  Sleeper sleeper{&log, 1000};
  HANDLE thread = CreateThread(nullptr, 0, SleepThenLog, &sleeper, 0, nullptr);
  platform::AdvanceClock(400);
  platform::SetClockMode(platform::ClockMode::Virtual);  // program time starts again at 0
  EXPECT_EQ(ClockNowMs(), 0u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(log.entries, (std::vector<std::pair<int, uint64_t>>{{1000, 600}}));
  CloseHandle(thread);
}

}  // namespace

namespace {

struct Stepper {
  DWORD step;
  int steps;
  uint64_t finishedAt = 0;
};

DWORD WINAPI StepThenRecord(LPVOID parameter) {
  auto* stepper = static_cast<Stepper*>(parameter);
  for (int i = 0; i < stepper->steps; ++i) Sleep(stepper->step);
  stepper->finishedAt = ClockNowMs();
  return 0;
}

TEST_F(ClockTest, ManySleepingThreadsEachSeeExactlyTheirOwnTime) {
  Watchdog watchdog(100000, "the steppers");
  std::vector<Stepper> steppers = {{1, 200}, {3, 100}, {7, 50}, {10, 40}, {13, 30}};
  std::vector<HANDLE> threads;
  for (Stepper& stepper : steppers) threads.push_back(CreateThread(nullptr, 0, StepThenRecord, &stepper, 0, nullptr));
  for (HANDLE thread : threads) {
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
  }
  for (const Stepper& stepper : steppers) EXPECT_EQ(stepper.finishedAt, stepper.step * stepper.steps);
  EXPECT_EQ(ClockNowMs(), 400u);
}

}  // namespace
