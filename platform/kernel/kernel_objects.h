// Kernel objects (threads, events, waitable timers) in one handle table, and the
// wait on them. Everything here is guarded by the scheduler lock.
#pragma once

#include <functional>
#include <memory>

#include "kernel/scheduler.h"
#include "win/kernel.h"

namespace platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Whether the object is signalled at program time now (may update timer state).
  virtual bool Poll(uint64_t now) = 0;
  // A wait was satisfied by this object: auto-reset objects become unsignalled.
  virtual void Consume() {}
  // When the object will signal itself (waitable timers), else kNoDeadline.
  virtual uint64_t NextChange() const { return kNoDeadline; }
};

class ThreadObject : public KernelObject {
 public:
  bool Poll(uint64_t) override { return ended; }
  bool ended = false;
  DWORD exitCode = 0;
};

class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
  bool Poll(uint64_t) override { return signalled; }
  void Consume() override {
    if (!manualReset) signalled = false;
  }
  bool manualReset;
  bool signalled;
};

class WaitableTimerObject : public KernelObject {
 public:
  explicit WaitableTimerObject(bool manual) : manualReset(manual) {}
  bool Poll(uint64_t now) override;
  void Consume() override {
    if (!manualReset) signalled = false;
  }
  uint64_t NextChange() const override { return armed ? dueMs : kNoDeadline; }
  void Arm(uint64_t due, uint32_t period);
  void Cancel() { armed = false; }

  bool manualReset;
  bool signalled = false;
  bool armed = false;
  uint64_t dueMs = 0;
  uint32_t periodMs = 0;
};

// Handle table (lock held for the Locked forms).
HANDLE AddKernelObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindKernelObjectLocked(HANDLE handle);
template <typename T>
std::shared_ptr<T> FindKernelObjectLocked(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindKernelObjectLocked(handle));
}
bool RemoveKernelObject(HANDLE handle);

// Waits until one of the handles is signalled (answers its index, consuming an
// auto-reset object), or extraReady() holds (answers count), or ms pass
// (WAIT_TIMEOUT). extraDeadline, when given, is a program time at which extraReady
// may become true by itself (message timers). WAIT_FAILED for a bad handle.
DWORD WaitForAnyObject(const HANDLE* handles, DWORD count, DWORD ms, const std::function<bool()>& extraReady,
                       const std::function<uint64_t()>& extraDeadline);

}  // namespace platform
