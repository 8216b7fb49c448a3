// The one clock of the platform. Every wait, sleep, timer and date-time reading goes
// through it, in one of three modes:
//   Real     program time is real time.
//   Scaled   program time runs 1/factor times as fast as real time: with factor 0.02
//            a 10-second program wait takes 200 ms of real time.
//   Virtual  program time moves only when every thread that takes part in the
//            platform (threads made by CreateThread, and any thread that has waited
//            or owns windows) is blocked in a platform wait; it then jumps to the
//            earliest deadline and wakes that waiter. Tests may also move it with
//            AdvanceClock. A 10-second wait costs no real time. Linux only: on
//            Windows the system's waits cannot take part, and Virtual is refused
//            (SetClockMode leaves the clock in Real mode).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class ClockMode { Real, Scaled, Virtual };

// Chooses the mode; call before any thread or timer exists (program start, test
// set-up). ResetClock returns to Real with program time 0.
void SetClockMode(ClockMode mode, double scaleFactor = 1.0);
ClockMode GetClockMode();
double GetClockScale();
void ResetClock();

// Milliseconds of program time since the clock was set up (monotonic).
uint64_t ClockNowMs();

// Real milliseconds that a span of program time takes: ms times the factor in Scaled
// mode, ms otherwise.
uint64_t ProgramToRealMs(uint64_t ms);

// What to hand to a system wait, sleep or timer for ms of program time. The
// stand-in's waits run on this clock already (ms as it is); on Windows the system's
// waits run in real time, so a scaled clock scales them (at least 1 ms for a
// positive span).
uint32_t SystemWaitMs(uint64_t ms);

// Virtual mode only: moves program time forward by ms, waking every wait whose
// deadline passes, in deadline order. Returns false in other modes. The caller waits
// like a sleep of ms: each woken thread runs until it blocks again before time moves
// on, so a thread that never blocks holds the advance back.
bool AdvanceClock(uint64_t ms);

// The wall clock as the program sees it: the real start time plus program time.
// Milliseconds since 1970-01-01 UTC.
int64_t ClockWallMs();

// The local date and time as the progress log shows it: "2026-12-13 14:05:09".
std::string LocalDateTimeText();

// The local date of a wall-clock time (ClockWallMs's scale): "2026-12-13".
std::string LocalDateText(int64_t wallMs);

}  // namespace platform
