// The version file's fetch, on both sides: its bounds. The time-outs are program time,
// so that a demo at a strongly scaled clock does not stall for real seconds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace services::http {

constexpr uint64_t kConnectTimeoutMs = 5000;
constexpr uint64_t kTotalTimeoutMs = 10000;
constexpr uint64_t kShortestTimeoutMs = 200;  // a floor for strongly scaled clocks
constexpr int kMaxRedirects = 3;
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

// A program-time bound in real milliseconds, never below the floor.
inline int RealTimeoutMs(uint64_t programMs) {
  return static_cast<int>(std::max(kShortestTimeoutMs, platform::ProgramToRealMs(programMs)));
}

}  // namespace services::http
