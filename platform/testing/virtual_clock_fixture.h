// A test fixture on the virtual clock, and a watchdog that fails a test whose awaited
// event never comes, at no real cost: its deadline is program time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "win/types.h"

namespace platform::testing {

// Fails the process (the blocked test cannot be unwound) when not disarmed within
// limitMs of program time. Its thread takes part in the clock, so a test that waits
// for ever still lets time reach the watchdog's deadline.
class Watchdog {
 public:
  Watchdog(uint64_t limitMs, std::string what);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  HANDLE disarm_;
  HANDLE thread_;
};

// Compares program time now (or a reading taken earlier) with what the virtual clock
// gives exactly. On Windows the fixture runs in real time, where the same test can
// only ask that at least that much time passed (less 2 ms of the system's timer
// granularity).
void ExpectProgramTime(uint64_t actualMs, uint64_t expectedMs, const std::string& what = "");

// On Windows the fixture runs in real time from its set-up on.
class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Dispatches the calling thread's messages until done() holds, waiting for more in
// between. Fails the test and answers false when limitMs of program time pass first.
// done() is tested again after each message; a condition that changes without one
// (a thread ending) needs its handle in wakeOn, so that the wait ends then too.
bool PumpMessagesUntil(const std::function<bool()>& done, uint64_t limitMs = 60000, HANDLE wakeOn = nullptr);

// Dispatches whatever the calling thread's queue holds now, without waiting.
void DrainMessages();

}  // namespace platform::testing
