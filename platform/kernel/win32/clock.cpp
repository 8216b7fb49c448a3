// The clock's time base on Windows, over the performance counter. Real and Scaled
// modes; Virtual needs every wait of the process to run on the platform's own
// scheduler, which only the stand-in has, so it is refused and the clock stays real.
#include <windows.h>

#include <mutex>

#include "kernel/clock_core.h"

namespace platform::clock_core {
namespace {

// Process-wide clock state, guarded by lock. start and wallStartMs are taken together, so program
// time 0 matches wall time wallStartMs.
struct ClockState {
  std::mutex lock;
  ClockMode mode = ClockMode::Real;
  double scale = 1.0;
  LARGE_INTEGER frequency{};
  LARGE_INTEGER start{};
  int64_t wallStartMs = 0;
};

// FILETIME counts 100 ns units since 1601. Subtracting the offset to 1970 and dividing by 10000
// gives Unix milliseconds.
int64_t SystemWallMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER units;
  units.LowPart = now.dwLowDateTime;
  units.HighPart = now.dwHighDateTime;
  constexpr uint64_t kUnitsFrom1601To1970 = 116444736000000000ull;
  return static_cast<int64_t>((units.QuadPart - kUnitsFrom1601To1970) / 10000);
}

void StartLocked(ClockState& state) {
  QueryPerformanceFrequency(&state.frequency);
  QueryPerformanceCounter(&state.start);
  state.wallStartMs = SystemWallMs();
}

ClockState& State() {
  // Made once under C++ static initialisation and never deleted, so the clock can still be read
  // during static destruction.
  static ClockState* state = [] {
    auto* created = new ClockState;
    StartLocked(*created);
    return created;
  }();
  return *state;
}

uint64_t ProgramNowLocked(const ClockState& state) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Counter ticks since start in ms; for example, 30,000,000 ticks at 10,000,000 per second gives
  // 3000.
  auto real = static_cast<uint64_t>((now.QuadPart - state.start.QuadPart) * 1000 / state.frequency.QuadPart);
  if (state.mode != ClockMode::Scaled) return real;
  // Scaled mode divides real time by the scale, so scale 2 turns 3000 real ms into 1500.
  return static_cast<uint64_t>(static_cast<double>(real) / state.scale);
}

}  // namespace

void SetMode(ClockMode mode, double scaleFactor) {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Any mode other than Scaled, including Virtual, or a non-positive scale, falls back to Real at
  // scale 1.
  bool scaled = mode == ClockMode::Scaled && scaleFactor > 0;
  state.mode = scaled ? ClockMode::Scaled : ClockMode::Real;
  state.scale = scaled ? scaleFactor : 1.0;
  // Restarting the base makes program time begin again at 0 after every mode change.
  StartLocked(state);
}

ClockMode Mode() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.mode;
}

double Scale() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.scale;
}

void Reset() { SetMode(ClockMode::Real, 1.0); }

uint64_t ProgramNowMs() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return ProgramNowLocked(state);
}

int64_t WallNowMs() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.wallStartMs + static_cast<int64_t>(ProgramNowLocked(state));
}

// Program time cannot be moved forward by hand here, and false reports that.
bool Advance(uint64_t) { return false; }

bool SystemWaitsRunOnProgramTime() { return false; }

void LocalTime(time_t seconds, struct tm* local) { localtime_s(local, &seconds); }

}  // namespace platform::clock_core
