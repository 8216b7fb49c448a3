#include "services/random.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <utility>

#include "platform/clock.h"

namespace services {
namespace {

std::mutex randomLock;
std::mt19937 randomEngine;
bool randomSeeded = false;

void SeedFromClockLocked() {
  uint64_t wall = static_cast<uint64_t>(platform::ClockWallMs());
  std::seed_seq seed{static_cast<uint32_t>(wall), static_cast<uint32_t>(wall >> 32)};
  randomEngine.seed(seed);
  randomSeeded = true;
}

}  // namespace

void ReseedRandom() {
  std::lock_guard<std::mutex> guard(randomLock);
  SeedFromClockLocked();
}

int RandomBetween(int low, int high) {
  if (low > high) std::swap(low, high);
  std::lock_guard<std::mutex> guard(randomLock);
  if (!randomSeeded) SeedFromClockLocked();
  return std::uniform_int_distribution<int>(low, high)(randomEngine);
}

}  // namespace services
