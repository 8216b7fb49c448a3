// Threads, random numbers, date-time text and the orderly end.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/clock.h"
#include "services/services.h"
#include "win/kernel.h"

namespace services {
namespace {

DWORD WINAPI ThreadEntry(LPVOID parameter) {
  reinterpret_cast<void (*)()>(parameter)();
  return 0;
}

std::mutex randomLock;
std::mt19937 randomEngine;
bool randomSeeded = false;

void SeedFromClockLocked() {
  uint64_t wall = static_cast<uint64_t>(platform::ClockWallMs());
  std::seed_seq seed{static_cast<uint32_t>(wall), static_cast<uint32_t>(wall >> 32)};
  randomEngine.seed(seed);
  randomSeeded = true;
}

std::atomic<void (*)()> endRoutine{nullptr};
std::recursive_mutex endLock;  // recursive: the end routine itself may ask for the end
bool endRoutineRan = false;

}  // namespace

// Through the platform's CreateThread, so that the thread takes part in the clock.
bool StartThread(void (*routine)()) {
  if (!routine) return false;
  HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, reinterpret_cast<LPVOID>(routine), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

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

std::string LocalDateTimeText() { return platform::LocalDateTimeText(); }

void RegisterEndRoutine(void (*routine)()) { endRoutine.store(routine); }

// The routine runs once, however often and from however many threads the end is asked
// for; a second thread waits until the first has ended the process. The process then leaves with _exit: other threads (repaint, engine reader) may
// still be running, and the destructors of static objects must not pull the ground
// from under them. Standard output and error are flushed first.
void EndProgram(int exitCode) {
  std::lock_guard<std::recursive_mutex> guard(endLock);
  if (!endRoutineRan) {
    endRoutineRan = true;
    if (auto routine = endRoutine.load()) routine();
  }
  RunEndCleanups();
  std::fflush(nullptr);
  _exit(exitCode);
}

}  // namespace services
