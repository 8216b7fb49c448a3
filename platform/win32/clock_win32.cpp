// The program clock on Windows, over the performance counter. Real and Scaled modes;
// Virtual needs every wait of the process to run on the platform's own scheduler,
// which only the stand-in has, so it is refused and the clock stays real.
#include <windows.h>

#include <atomic>
#include <ctime>
#include <mutex>

#include "platform/clock.h"

namespace platform {
namespace {

struct ClockState {
  std::mutex lock;
  ClockMode mode = ClockMode::Real;
  double scale = 1.0;
  LARGE_INTEGER frequency{};
  LARGE_INTEGER start{};
  int64_t wallStartMs = 0;
};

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
  static ClockState* state = [] {
    auto* created = new ClockState;
    StartLocked(*created);
    return created;
  }();
  return *state;
}

uint64_t RealElapsedMsLocked(const ClockState& state) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>((now.QuadPart - state.start.QuadPart) * 1000 / state.frequency.QuadPart);
}

uint64_t ProgramNowLocked(const ClockState& state) {
  uint64_t real = RealElapsedMsLocked(state);
  if (state.mode != ClockMode::Scaled) return real;
  return static_cast<uint64_t>(static_cast<double>(real) / state.scale);
}

}  // namespace

void SetClockMode(ClockMode mode, double scaleFactor) {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  bool scaled = mode == ClockMode::Scaled && scaleFactor > 0;
  state.mode = scaled ? ClockMode::Scaled : ClockMode::Real;
  state.scale = scaled ? scaleFactor : 1.0;
  StartLocked(state);
}

ClockMode GetClockMode() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.mode;
}

double GetClockScale() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.scale;
}

void ResetClock() { SetClockMode(ClockMode::Real); }

uint64_t ClockNowMs() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return ProgramNowLocked(state);
}

uint64_t ProgramToRealMs(uint64_t ms) {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.mode != ClockMode::Scaled) return ms;
  return static_cast<uint64_t>(static_cast<double>(ms) * state.scale);
}

uint32_t SystemWaitMs(uint64_t ms) {
  if (ms == 0) return 0;
  uint64_t real = ProgramToRealMs(ms);
  if (real == 0) return 1;
  return real > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(real);
}

bool AdvanceClock(uint64_t) { return false; }

int64_t ClockWallMs() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.wallStartMs + static_cast<int64_t>(ProgramNowLocked(state));
}

std::string LocalDateTimeText() {
  time_t seconds = static_cast<time_t>(ClockWallMs() / 1000);
  struct tm local {};
  localtime_s(&local, &seconds);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace platform
