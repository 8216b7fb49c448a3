#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"

namespace {

using namespace platform::testing;

const std::vector<LoggedMessage> kLog = {
    {"main", WM_CREATE, 0, 0, Arrival::Sent},
    {"main", WM_SIZE, 0, MAKELPARAM(30, 20), Arrival::Sent},
    {"main", WM_PAINT, 0, 0, Arrival::Posted},
};

TEST(ExpectSequenceTest, OptionalEntriesMayBeMissingAndParametersAreComparedOnRequest) {
  EXPECT_TRUE(ExpectSequence(kLog, {{"main", WM_CREATE},
                                    {"main", WM_MOVE, Arrival::Any, kOptional},
                                    {"main", WM_SIZE, Arrival::Sent, kLParam, 0, MAKELPARAM(30, 20)},
                                    {"main", WM_PAINT, Arrival::Posted},
                                    {"main", WM_TIMER, Arrival::Any, kOptional}}));
}

TEST(ExpectSequenceTest, MismatchesFailAndShowBothSequences) {
  struct Case {
    const char* name;
    std::vector<Expected> expected;
  } cases[] = {
      {"wrong parameter", {{"main", WM_CREATE}, {"main", WM_SIZE, Arrival::Any, kLParam, 0, 1}, {"main", WM_PAINT}}},
      {"wrong arrival", {{"main", WM_CREATE}, {"main", WM_SIZE}, {"main", WM_PAINT, Arrival::Sent}}},
      {"entry missing from the log", {{"main", WM_CREATE}, {"main", WM_SIZE}, {"main", WM_PAINT}, {"main", WM_CLOSE}}},
      {"extra entry in the log", {{"main", WM_CREATE}, {"main", WM_SIZE}}},
      {"other window", {{"other", WM_CREATE}, {"main", WM_SIZE}, {"main", WM_PAINT}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NONFATAL_FAILURE(ExpectSequence(kLog, c.expected), "expected");
  }
}

TEST(WatchdogTest, DisarmedInTimeStaysQuiet) {
  platform::SetClockMode(platform::ClockMode::Virtual);
  {
    Watchdog watchdog(1000, "a short sleep");
    Sleep(999);
  }
  EXPECT_EQ(platform::ClockNowMs(), 999u);
  platform::ResetClock();
}

TEST(WatchdogDeathTest, AnEventThatNeverComesEndsTheTestAtTheDeadline) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        platform::SetClockMode(platform::ClockMode::Virtual);
        Watchdog watchdog(5000, "the reply");
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
      },
      "the reply did not happen within 5000 ms");
}

}  // namespace
