// The orderly end and the clean-ups at every end of the process (both targets).
#include "services/process_end.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace services {
namespace {

// Never destroyed: clean-ups may be asked for while static objects go away.
std::mutex& CleanupLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<void (*)()>& Cleanups() {
  static auto* list = new std::vector<void (*)()>;
  return *list;
}

std::atomic<void (*)()> endRoutine{nullptr};
std::recursive_mutex endLock;  // recursive: the end routine itself may ask for the end
bool endRoutineRan = false;

}  // namespace

void RegisterEndRoutine(void (*routine)()) { endRoutine.store(routine); }

// The routine runs once, however often and from however many threads the end is asked
// for; a second thread waits until the first has ended the process. The process then
// leaves with _exit: other threads (repaint, engine reader) may still be running, and
// the destructors of static objects must not pull the ground from under them.
// Standard output and error are flushed first.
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

void RunEndCleanups() {
  std::vector<void (*)()> due;
  {
    std::lock_guard<std::mutex> hold(CleanupLock());
    due.swap(Cleanups());
  }
  for (auto cleanup : due) cleanup();
}

void AddEndCleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> hold(CleanupLock());
  auto& list = Cleanups();
  if (std::find(list.begin(), list.end(), cleanup) == list.end()) list.push_back(cleanup);
}

void RemoveEndCleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> hold(CleanupLock());
  auto& list = Cleanups();
  list.erase(std::remove(list.begin(), list.end(), cleanup), list.end());
}

}  // namespace services
