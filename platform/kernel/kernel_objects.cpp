#include "kernel/kernel_objects.h"

#include <algorithm>
#include <map>
#include <vector>

#include "kernel/errors.h"
#include "kernel/live_counts.h"

namespace platform {
namespace {

struct HandleTable {
  std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Handle values are never reused, so a stale handle cannot reach a new object.
  uintptr_t next = 0x100;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

bool WaitableTimerObject::Poll(uint64_t now) {
  if (armed && now >= dueMs) {
    signalled = true;
    if (periodMs == 0) {
      armed = false;
    } else {
      // Periods that passed unobserved collapse into one signal.
      uint64_t missed = (now - dueMs) / periodMs + 1;
      dueMs += missed * periodMs;
    }
  }
  return signalled;
}

void WaitableTimerObject::Arm(uint64_t due, uint32_t period) {
  signalled = false;
  armed = true;
  dueMs = due;
  periodMs = period;
}

HANDLE AddKernelObject(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> guard(Scheduler::Instance().Lock());
  HandleTable& table = Table();
  uintptr_t value = table.next;
  table.next += 4;
  table.objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindKernelObjectLocked(HANDLE handle) {
  auto& objects = Table().objects;
  auto found = objects.find(reinterpret_cast<uintptr_t>(handle));
  return found == objects.end() ? nullptr : found->second;
}

int KernelHandleCount() {
  std::lock_guard<std::mutex> guard(Scheduler::Instance().Lock());
  return static_cast<int>(Table().objects.size());
}

bool RemoveKernelObject(HANDLE handle) {
  std::lock_guard<std::mutex> guard(Scheduler::Instance().Lock());
  return Table().objects.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

DWORD WaitForAnyObject(const HANDLE* handles, DWORD count, DWORD ms, const std::function<bool()>& extraReady,
                       const std::function<uint64_t()>& extraDeadline) {
  Scheduler& scheduler = Scheduler::Instance();
  std::unique_lock<std::mutex> held(scheduler.Lock());
  if (count > 0 && !handles) {
    SetLastError(kErrorInvalidParameter);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    objects.push_back(FindKernelObjectLocked(handles[i]));
    if (!objects.back()) {
      SetLastError(kErrorInvalidHandle);
      return WAIT_FAILED;
    }
  }
  uint64_t timeout = ms == INFINITE ? kNoDeadline : scheduler.NowLocked() + ms;
  DWORD result = WAIT_TIMEOUT;
  auto ready = [&] {
    uint64_t now = scheduler.NowLocked();
    for (DWORD i = 0; i < count; ++i) {
      if (objects[i]->Poll(now)) {
        objects[i]->Consume();
        result = WAIT_OBJECT_0 + i;
        return true;
      }
    }
    if (extraReady && extraReady()) {
      result = WAIT_OBJECT_0 + count;
      return true;
    }
    return false;
  };
  auto deadline = [&] {
    uint64_t due = timeout;
    for (auto& object : objects) due = std::min(due, object->NextChange());
    if (extraDeadline) due = std::min(due, extraDeadline());
    return due;
  };
  // Setting an event wakes only the threads waiting for it.
  ThreadRecord& self = scheduler.CurrentLocked();
  for (const auto& object : objects) self.waitObjects.push_back(static_cast<const KernelObject*>(object.get()));
  const bool satisfied = scheduler.Wait(held, ready, deadline);
  self.waitObjects.clear();
  return satisfied ? result : WAIT_TIMEOUT;
}

}  // namespace platform
