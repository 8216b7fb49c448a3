// The public clock, over the target's time base (clock_core.h).
#include "kernel/clock_core.h"

namespace platform {

void SetClockMode(ClockMode mode, double scaleFactor) { clock_core::SetMode(mode, scaleFactor); }

ClockMode GetClockMode() { return clock_core::Mode(); }

double GetClockScale() { return clock_core::Scale(); }

void ResetClock() { clock_core::Reset(); }

uint64_t ClockNowMs() { return clock_core::ProgramNowMs(); }

uint64_t ProgramToRealMs(uint64_t ms) {
  if (GetClockMode() != ClockMode::Scaled) return ms;
  return static_cast<uint64_t>(static_cast<double>(ms) * GetClockScale());
}

uint32_t SystemWaitMs(uint64_t ms) {
  constexpr uint64_t kLongest = 0xFFFFFFFEu;  // INFINITE is one more
  if (!clock_core::SystemWaitsRunOnProgramTime() && ms > 0) {
    ms = ProgramToRealMs(ms);
    if (ms == 0) return 1;  // a positive span never becomes a poll
  }
  return ms > kLongest ? static_cast<uint32_t>(kLongest) : static_cast<uint32_t>(ms);
}

bool AdvanceClock(uint64_t ms) { return clock_core::Advance(ms); }

int64_t ClockWallMs() { return clock_core::WallNowMs(); }

namespace {

std::string LocalText(int64_t wallMs, const char* format) {
  time_t seconds = static_cast<time_t>(wallMs / 1000);
  struct tm local {};
  clock_core::LocalTime(seconds, &local);
  char text[32];
  strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::string LocalDateTimeText() { return LocalText(ClockWallMs(), "%Y-%m-%d %H:%M:%S"); }

std::string LocalDateText(int64_t wallMs) { return LocalText(wallMs, "%Y-%m-%d"); }

}  // namespace platform
