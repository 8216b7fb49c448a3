// The scheduler behind the platform clock: every blocking wait of the platform
// (Sleep, object waits, message waits, the reply wait of a cross-thread send) goes
// through Scheduler::Wait, under the one scheduler lock.
//
// In virtual mode program time moves only when every participating thread is blocked
// here: the scheduler counts the participating threads that are running; a thread
// that blocks takes itself off the count, a waker puts the woken thread back on the
// count before it lets go of the lock, so time can neither advance early nor miss a
// wake-up. When the count reaches zero, time jumps to the earliest deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/clock.h"

namespace platform {

constexpr uint64_t kNoDeadline = UINT64_MAX;

// One per thread that takes part in the platform (created on first use).
struct ThreadRecord {
  uint32_t threadId = 0;
  std::condition_variable wake;
  bool waiting = false;
  bool woken = false;
  uint64_t deadline = kNoDeadline;
  bool counted = false;  // is on the running count
  // The kernel objects the thread's wait is for (WaitForAnyObject), none otherwise.
  std::vector<const void*> waitObjects;
  uint64_t wakes = 0;  // times another thread woke it
};

class Scheduler {
 public:
  static Scheduler& Instance();

  // The one lock of the scheduler; also guards kernel objects and message queues.
  std::mutex& Lock() { return lock_; }

  // Blocks the calling thread until ready() holds or program time reaches
  // deadline(). Both are evaluated under the lock, again after every wake.
  // Answers true when ready() held.
  bool Wait(std::unique_lock<std::mutex>& held, const std::function<bool()>& ready,
            const std::function<uint64_t()>& deadline);

  // Wakes the given thread (lock held) so that it re-evaluates its wait.
  void WakeThread(uint32_t threadId);
  // Wakes every waiting thread (lock held): used when shared objects change.
  void WakeAll();
  // Wakes the threads whose wait is for this kernel object (lock held), as an event
  // that is set wakes only its own waiters.
  void WakeWaitersOf(const void* object);
  // How often the thread has been woken by another (for tests).
  uint64_t WakesOf(uint32_t threadId);

  // The calling thread's record, registering it as participating (lock held).
  ThreadRecord& CurrentLocked();
  // Counts a thread that is about to be started as running from now on, so that
  // time does not move before it starts. The new thread calls AdoptReserved first.
  void ReserveRunning();
  void AdoptReserved();
  // Takes the calling thread off the scheduler (thread end).
  void UnregisterCurrent();

  // Scheduler time: continues across mode changes, so that waits begun before a
  // change keep their remaining time. Deadlines and timer due times use it.
  uint64_t NowLocked() const;
  // Program time as the program reads it: scheduler time since the last mode change.
  uint64_t ProgramNowLocked() const { return NowLocked() - epochStart_; }
  void SetMode(ClockMode mode, double scale);
  ClockMode Mode() const;
  double Scale() const;
  void Reset();
  bool Advance(uint64_t ms);
  int64_t WallStartMs() const { return wallStartMs_; }

 private:
  Scheduler();
  void Block(std::unique_lock<std::mutex>& held, ThreadRecord& self);
  void AdvanceIfIdleLocked();
  void WakeRecordLocked(ThreadRecord& record);
  std::chrono::steady_clock::time_point RealTimeOf(uint64_t programMs) const;

  mutable std::mutex lock_;
  ClockMode mode_ = ClockMode::Real;
  double scale_ = 1.0;
  std::chrono::steady_clock::time_point realStart_;
  int64_t wallStartMs_ = 0;
  uint64_t virtualNow_ = 0;
  uint64_t epochStart_ = 0;  // scheduler time at the last mode change
  int running_ = 0;
  int reserved_ = 0;
  std::set<ThreadRecord*> threads_;
  std::set<ThreadRecord*> waiters_;
};

}  // namespace platform
