// What the clock needs of each target: its time base and modes. The public clock
// (platform/clock.h, clock.cpp) is written once over it. Linux keeps the time in the
// stand-in's scheduler (posix/clock.cpp); Windows over the performance counter, in
// Real and Scaled modes only (win32/clock.cpp).
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace platform::clock_core {

void SetMode(ClockMode mode, double scaleFactor);
ClockMode Mode();
double Scale();
void Reset();
uint64_t ProgramNowMs();
// The wall clock at program time ProgramNowMs(): start time plus program time.
int64_t WallNowMs();
bool Advance(uint64_t ms);
// True where every system wait already runs on program time (the stand-in's).
bool SystemWaitsRunOnProgramTime();
void LocalTime(time_t seconds, struct tm* local);

}  // namespace platform::clock_core
