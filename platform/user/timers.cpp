// Window and thread timers, on the program clock. A due timer produces WM_TIMER when
// the queue is read (so at most one is ever pending); the next is due one period
// after that delivery.
#include <algorithm>

#include "kernel/errors.h"
#include "user/message_queue.h"
#include "user/window_table.h"
#include "win/kernel.h"

using namespace platform;

namespace {

constexpr UINT kMinimumPeriodMs = 10;  // USER_TIMER_MINIMUM

bool IsOwnWindow(HWND window) {
  auto [table, guard, record] = LockWindow(window);
  return record && record->threadId == GetCurrentThreadId();
}

}  // namespace

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure) {
  // Timers live in the queue of the window's thread; only that thread may set them.
  if (window && !IsOwnWindow(window)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto queue = CurrentQueueLocked();
  UINT period = std::max(elapseMs, kMinimumPeriodMs);
  uint64_t due = scheduler.NowLocked() + period;
  auto& timers = queue->timers;
  auto found = std::find_if(timers.begin(), timers.end(), [&](const MessageTimer& t) {
    return t.window == window && t.id == id && (window || id != 0);
  });
  if (found != timers.end()) {
    // The same id again replaces the timer and starts its period anew.
    found->periodMs = period;
    found->dueMs = due;
    found->procedure = procedure;
    return window ? (id ? id : 1) : id;
  }
  UINT_PTR newId = id;
  if (!window) newId = queue->nextThreadTimerId++;
  timers.push_back(MessageTimer{window, newId, period, due, procedure});
  return window ? (id ? id : 1) : newId;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto& timers = CurrentQueueLocked()->timers;
  auto found = std::find_if(timers.begin(), timers.end(),
                            [&](const MessageTimer& t) { return t.window == window && t.id == id; });
  if (found == timers.end()) {
    SetLastError(kErrorInvalidParameter);
    return FALSE;
  }
  timers.erase(found);
  return TRUE;
}
