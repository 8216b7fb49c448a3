#include "virtual_clock_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "win/windows.h"

namespace platform::testing {
namespace {

struct WatchdogArguments {
  HANDLE disarm;
  uint64_t limitMs;
  std::string what;
};

DWORD WINAPI WatchdogThread(LPVOID parameter) {
  std::unique_ptr<WatchdogArguments> arguments(static_cast<WatchdogArguments*>(parameter));
  if (WaitForSingleObject(arguments->disarm, static_cast<DWORD>(arguments->limitMs)) == WAIT_TIMEOUT) {
    fprintf(stderr, "watchdog: %s did not happen within %llu ms of program time\n", arguments->what.c_str(),
            static_cast<unsigned long long>(arguments->limitMs));
    fflush(stderr);
    abort();
  }
  CloseHandle(arguments->disarm);
  return 0;
}

}  // namespace

Watchdog::Watchdog(uint64_t limitMs, std::string what) {
  disarm_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE forThread = disarm_;
  thread_ = CreateThread(nullptr, 0, WatchdogThread, new WatchdogArguments{forThread, limitMs, std::move(what)}, 0,
                         nullptr);
}

Watchdog::~Watchdog() {
  SetEvent(disarm_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
}

void ExpectProgramTime(uint64_t actualMs, uint64_t expectedMs, const std::string& what) {
  if (GetClockMode() == ClockMode::Virtual)
    EXPECT_EQ(actualMs, expectedMs) << what;
  else
    EXPECT_GE(actualMs + 2, expectedMs) << what;
}

void VirtualClockTest::SetUp() { SetClockMode(ClockMode::Virtual); }

void VirtualClockTest::TearDown() { ResetClock(); }

}  // namespace platform::testing
