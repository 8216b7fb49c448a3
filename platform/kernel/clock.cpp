// The public clock: a thin face over the scheduler's time base.
#include <ctime>

#include "kernel/scheduler.h"
#include "platform/clock.h"

namespace platform {

void SetClockMode(ClockMode mode, double scaleFactor) { Scheduler::Instance().SetMode(mode, scaleFactor); }

ClockMode GetClockMode() { return Scheduler::Instance().Mode(); }

double GetClockScale() { return Scheduler::Instance().Scale(); }

void ResetClock() { Scheduler::Instance().Reset(); }

uint64_t ClockNowMs() {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  return scheduler.ProgramNowLocked();
}

uint64_t ProgramToRealMs(uint64_t ms) {
  if (GetClockMode() != ClockMode::Scaled) return ms;
  return static_cast<uint64_t>(static_cast<double>(ms) * GetClockScale());
}

uint32_t SystemWaitMs(uint64_t ms) { return ms > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(ms); }

bool AdvanceClock(uint64_t ms) { return Scheduler::Instance().Advance(ms); }

int64_t ClockWallMs() {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  return scheduler.WallStartMs() + static_cast<int64_t>(scheduler.ProgramNowLocked());
}

std::string LocalDateTimeText() {
  time_t seconds = static_cast<time_t>(ClockWallMs() / 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace platform
