// The clock's time base on Linux: the stand-in's scheduler, in all three modes.
#include <ctime>

#include "kernel/clock_core.h"
#include "kernel/scheduler.h"

namespace platform::clock_core {

void SetMode(ClockMode mode, double scaleFactor) { Scheduler::Instance().SetMode(mode, scaleFactor); }

ClockMode Mode() { return Scheduler::Instance().Mode(); }

double Scale() { return Scheduler::Instance().Scale(); }

void Reset() { Scheduler::Instance().Reset(); }

uint64_t ProgramNowMs() {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  return scheduler.ProgramNowLocked();
}

int64_t WallNowMs() {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  return scheduler.WallStartMs() + static_cast<int64_t>(scheduler.ProgramNowLocked());
}

bool Advance(uint64_t ms) { return Scheduler::Instance().Advance(ms); }

bool SystemWaitsRunOnProgramTime() { return true; }

void LocalTime(time_t seconds, struct tm* local) { localtime_r(&seconds, local); }

}  // namespace platform::clock_core
