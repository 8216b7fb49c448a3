#include "kernel/scheduler.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// Takes the thread off the scheduler when it ends, however it ends.
struct RecordHolder {
  std::unique_ptr<ThreadRecord> record;
  ~RecordHolder() {
    if (record) Scheduler::Instance().UnregisterCurrent();
  }
};
thread_local RecordHolder tRecord;

int64_t RealWallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Scheduler& Scheduler::Instance() {
  // Never destroyed: threads may still end (and unregister) during process exit.
  static Scheduler* instance = new Scheduler;
  return *instance;
}

Scheduler::Scheduler() {
  realStart_ = std::chrono::steady_clock::now();
  wallStartMs_ = RealWallMs();
}

ThreadRecord& Scheduler::CurrentLocked() {
  if (!tRecord.record) {
    tRecord.record = std::make_unique<ThreadRecord>();
    tRecord.record->threadId = static_cast<uint32_t>(gettid());
    tRecord.record->counted = true;
    ++running_;
    threads_.insert(tRecord.record.get());
  }
  return *tRecord.record;
}

void Scheduler::ReserveRunning() {
  std::lock_guard<std::mutex> guard(lock_);
  // A thread that starts threads takes part: time must not move while it still runs.
  CurrentLocked();
  ++running_;
  ++reserved_;
}

void Scheduler::AdoptReserved() {
  std::lock_guard<std::mutex> guard(lock_);
  if (reserved_ > 0) {
    // The creator already counted this thread as running.
    --reserved_;
    --running_;
  }
  CurrentLocked();
}

void Scheduler::UnregisterCurrent() {
  std::lock_guard<std::mutex> guard(lock_);
  ThreadRecord* self = tRecord.record.get();
  if (!self || !threads_.count(self)) return;
  if (self->counted) --running_;
  self->counted = false;
  threads_.erase(self);
  waiters_.erase(self);
  AdvanceIfIdleLocked();
}

uint64_t Scheduler::NowLocked() const {
  if (mode_ == ClockMode::Virtual) return virtualNow_;
  double elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - realStart_).count();
  return epochStart_ + static_cast<uint64_t>(elapsed / scale_);
}

std::chrono::steady_clock::time_point Scheduler::RealTimeOf(uint64_t programMs) const {
  // Beyond a day of real time a wait is as good as endless; keeps the arithmetic small.
  double realMs = programMs <= epochStart_ ? 0.0
                                           : std::min(static_cast<double>(programMs - epochStart_) * scale_, 86400000.0);
  return realStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double, std::milli>(realMs));
}

bool Scheduler::Wait(std::unique_lock<std::mutex>& held, const std::function<bool()>& ready,
                     const std::function<uint64_t()>& deadline) {
  ThreadRecord& self = CurrentLocked();
  for (;;) {
    if (ready()) return true;
    uint64_t due = deadline ? deadline() : kNoDeadline;
    if (due != kNoDeadline && NowLocked() >= due) return false;
    self.deadline = due;
    Block(held, self);
  }
}

void Scheduler::Block(std::unique_lock<std::mutex>& held, ThreadRecord& self) {
  self.waiting = true;
  self.woken = false;
  waiters_.insert(&self);
  if (self.counted) {
    --running_;
    self.counted = false;
  }
  if (mode_ == ClockMode::Virtual) {
    AdvanceIfIdleLocked();
    while (!self.woken && mode_ == ClockMode::Virtual) self.wake.wait(held);
  } else if (self.deadline == kNoDeadline) {
    while (!self.woken) self.wake.wait(held);
  } else {
    auto until = RealTimeOf(self.deadline);
    while (!self.woken && std::chrono::steady_clock::now() < until) self.wake.wait_until(held, until);
  }
  self.waiting = false;
  waiters_.erase(&self);
  if (!self.counted) {
    ++running_;
    self.counted = true;
  }
}

void Scheduler::WakeRecordLocked(ThreadRecord& record) {
  if (!record.waiting || record.woken) return;
  record.woken = true;
  ++record.wakes;
  if (!record.counted) {
    ++running_;
    record.counted = true;
  }
  record.wake.notify_one();
}

void Scheduler::AdvanceIfIdleLocked() {
  if (mode_ != ClockMode::Virtual || running_ > 0) return;
  uint64_t earliest = kNoDeadline;
  for (ThreadRecord* waiter : waiters_)
    if (!waiter->woken) earliest = std::min(earliest, waiter->deadline);
  if (earliest == kNoDeadline) return;
  virtualNow_ = std::max(virtualNow_, earliest);
  for (ThreadRecord* waiter : waiters_)
    if (!waiter->woken && waiter->deadline <= virtualNow_) WakeRecordLocked(*waiter);
}

void Scheduler::WakeThread(uint32_t threadId) {
  for (ThreadRecord* record : threads_)
    if (record->threadId == threadId) WakeRecordLocked(*record);
}

void Scheduler::WakeAll() {
  // Copy: waking does not change the set, but keep iteration independent of it.
  for (ThreadRecord* waiter : std::set<ThreadRecord*>(waiters_)) WakeRecordLocked(*waiter);
}

void Scheduler::WakeWaitersOf(const void* object) {
  for (ThreadRecord* waiter : std::set<ThreadRecord*>(waiters_))
    if (std::find(waiter->waitObjects.begin(), waiter->waitObjects.end(), object) != waiter->waitObjects.end())
      WakeRecordLocked(*waiter);
}

uint64_t Scheduler::WakesOf(uint32_t threadId) {
  std::lock_guard<std::mutex> guard(lock_);
  for (ThreadRecord* record : threads_)
    if (record->threadId == threadId) return record->wakes;
  return 0;
}

void Scheduler::SetMode(ClockMode mode, double scale) {
  std::lock_guard<std::mutex> guard(lock_);
  // Program time starts again at 0, while scheduler time runs on: a wait begun
  // before the change (a thread left over from an earlier test) keeps what it had left.
  epochStart_ = NowLocked();
  virtualNow_ = epochStart_;
  mode_ = mode;
  scale_ = (mode == ClockMode::Scaled && scale > 0) ? scale : 1.0;
  realStart_ = std::chrono::steady_clock::now();
  wallStartMs_ = RealWallMs();
  WakeAll();
}

ClockMode Scheduler::Mode() const {
  std::lock_guard<std::mutex> guard(lock_);
  return mode_;
}

double Scheduler::Scale() const {
  std::lock_guard<std::mutex> guard(lock_);
  return scale_;
}

void Scheduler::Reset() { SetMode(ClockMode::Real, 1.0); }

bool Scheduler::Advance(uint64_t ms) {
  std::unique_lock<std::mutex> held(lock_);
  if (mode_ != ClockMode::Virtual) return false;
  // The caller sleeps until the target time: the idle rule then wakes every earlier
  // deadline in order, each as soon as the threads it woke are blocked again.
  uint64_t target = virtualNow_ + ms;
  Wait(held, [] { return false; }, [target] { return target; });
  return true;
}

}  // namespace platform
