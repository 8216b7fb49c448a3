// Threads, sleeping, events, waitable timers and the waits on them.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "kernel/errors.h"
#include "kernel/kernel_objects.h"
#include "kernel/live_counts.h"
#include "kernel/thread_exit.h"
#include "platform/clock.h"
#include "win/kernel.h"

using platform::Scheduler;

namespace {

// Each thread starts at 0 and reads back only its own SetLastError writes.
thread_local DWORD tLastError = 0;

// Threads made by CreateThread whose routine has not returned yet.
std::atomic<int> gLiveThreads{0};

// Heap block passed from CreateThread to the new thread. The trampoline takes ownership and frees
// it when the thread ends. The promise carries the new thread's id back to CreateThread.
struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  std::shared_ptr<platform::ThreadObject> object;
  std::promise<DWORD> started;
};

// Entry of every CreateThread thread. It claims the running slot that CreateThread reserved and
// publishes its id, then runs the routine. Under the scheduler lock it marks the thread object
// ended with the exit code and wakes waiters, which is how a wait on the handle returns.
void* ThreadTrampoline(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  Scheduler& scheduler = Scheduler::Instance();
  scheduler.AdoptReserved();
  // CreateThread blocks on this value, so it must be set before the routine runs, because the
  // routine may never return.
  start->started.set_value(GetCurrentThreadId());
  DWORD exitCode = start->start(start->parameter);
  // The live count drops as soon as the routine returns, before the exit handlers run and before
  // the object is marked ended.
  gLiveThreads.fetch_sub(1);
  platform::RunThreadExitHandlers();
  {
    std::lock_guard<std::mutex> guard(scheduler.Lock());
    start->object->ended = true;
    start->object->exitCode = exitCode;
    // Done while the lock is held, so a waiter that checks ended under the same lock cannot miss
    // the change.
    scheduler.WakeAll();
  }
  scheduler.UnregisterCurrent();
  return nullptr;
}

}  // namespace

int platform::LiveThreadCount() { return gLiveThreads.load(); }

DWORD WINAPI GetLastError() { return tLastError; }

void WINAPI SetLastError(DWORD error) { tLastError = error; }

// The Linux kernel thread id, truncated to a DWORD.
DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// Program time truncated to 32 bits, so it wraps after 2^32 ms (about 49.7 days), as on Windows.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(platform::ClockNowMs()); }

HANDLE WINAPI CreateThread(SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, DWORD* threadId) {
  // Value of CREATE_SUSPENDED. Suspended starts are refused, as is a null routine, rather than
  // started later.
  constexpr DWORD kCreateSuspended = 4;
  if (!start || (flags & kCreateSuspended)) {
    SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  auto object = std::make_shared<platform::ThreadObject>();
  // Freed here only if pthread_create fails; otherwise the new thread owns it.
  auto* launch = new ThreadStart{start, parameter, object, {}};
  std::future<DWORD> started = launch->started.get_future();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nothing joins the thread; its end is seen through the ThreadObject instead.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // A request below PTHREAD_STACK_MIN is raised to it, and 0 keeps the default size.
  if (stackSize > 0) pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
  // Counted as running before it exists, so virtual time cannot move past its start.
  Scheduler::Instance().ReserveRunning();
  // Counted before creation, so LiveThreadCount includes a thread that exists but has not reached
  // its routine.
  gLiveThreads.fetch_add(1);
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, ThreadTrampoline, launch);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete launch;
    gLiveThreads.fetch_sub(1);
    Scheduler::Instance().AdoptReserved();  // gives the reservation back
    SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  // The handle is made only after pthread_create succeeds, so a failed start leaves no handle
  // behind.
  HANDLE handle = platform::AddKernelObject(object);
  // Waits for the trampoline's set_value. The thread may already have ended by then; its exit code
  // stays in the object.
  DWORD id = started.get();
  if (threadId) *threadId = id;
  return handle;
}

// The trampoline keeps its own shared_ptr to a thread's object, so closing the handle early does
// not stop the thread from recording its end.
BOOL WINAPI CloseHandle(HANDLE handle) {
  if (platform::RemoveKernelObject(handle)) return TRUE;
  SetLastError(platform::kErrorInvalidHandle);
  return FALSE;
}

void WINAPI Sleep(DWORD milliseconds) {
  // Sleep(0) only yields the processor and never enters the scheduler.
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  Scheduler& scheduler = Scheduler::Instance();
  std::unique_lock<std::mutex> held(scheduler.Lock());
  // INFINITE waits with no deadline. Otherwise due is scheduler time plus the delay; for example,
  // now 1000 and 250 ms gives 1250.
  uint64_t due = milliseconds == INFINITE ? platform::kNoDeadline : scheduler.NowLocked() + milliseconds;
  // The predicate is never true, so only the deadline ends this wait.
  scheduler.Wait(held, [] { return false; }, [due] { return due; });
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // The one-handle case of the shared wait, with no extra outputs.
  return platform::WaitForAnyObject(&handle, 1, milliseconds, nullptr, nullptr);
}

HANDLE WINAPI CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name) {
    // Named objects are shared between processes on Windows; nothing here needs them.
    SetLastError(platform::kErrorNotSupported);
    return nullptr;
  }
  return platform::AddKernelObject(std::make_shared<platform::EventObject>(manualReset, initialState));
}

// Shared by SetEvent and ResetEvent. The lock covers both the handle lookup and the state change.
static BOOL ChangeEvent(HANDLE event, bool signalled) {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto object = platform::FindKernelObjectLocked<platform::EventObject>(event);
  if (!object) {
    SetLastError(platform::kErrorInvalidHandle);
    return FALSE;
  }
  object->signalled = signalled;
  // Only setting wakes waiters, since a reset event cannot satisfy a wait.
  if (signalled) scheduler.WakeWaitersOf(static_cast<const platform::KernelObject*>(object.get()));
  return TRUE;
}

BOOL WINAPI SetEvent(HANDLE event) { return ChangeEvent(event, true); }

BOOL WINAPI ResetEvent(HANDLE event) { return ChangeEvent(event, false); }

HANDLE WINAPI CreateWaitableTimerA(SECURITY_ATTRIBUTES*, BOOL manualReset, LPCSTR name) {
  if (name) {
    SetLastError(platform::kErrorNotSupported);
    return nullptr;
  }
  return platform::AddKernelObject(std::make_shared<platform::WaitableTimerObject>(manualReset));
}

BOOL WINAPI SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completion,
                             LPVOID, BOOL) {
  // Completion routines run as APCs in alertable waits, which the platform has not.
  if (!dueTime || periodMs < 0 || completion) {
    // A completion routine reports unsupported even when the other arguments are also bad;
    // otherwise a null due time or a negative period is an invalid parameter.
    SetLastError(completion ? platform::kErrorNotSupported : platform::kErrorInvalidParameter);
    return FALSE;
  }
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto object = platform::FindKernelObjectLocked<platform::WaitableTimerObject>(timer);
  if (!object) {
    SetLastError(platform::kErrorInvalidHandle);
    return FALSE;
  }
  uint64_t now = scheduler.NowLocked();
  int64_t due = dueTime->QuadPart;
  uint64_t dueMs;
  // A relative time is rounded up to whole ms: -15000 (1.5 ms) gives (15000 + 9999) / 10000 = 2 ms
  // after now.
  if (due < 0) {
    // Relative, in 100 ns units; rounded up so the timer never fires early.
    dueMs = now + static_cast<uint64_t>((-due + 9999) / 10000);
  } else {
    // Absolute, 100 ns units since 1601-01-01, against the program's wall clock.
    constexpr int64_t kEpochDifferenceMs = 11644473600000LL;
    // The program's wall clock: wall time at clock start plus program time since then.
    int64_t wallNowMs = scheduler.WallStartMs() + static_cast<int64_t>(scheduler.ProgramNowLocked());
    int64_t dueWallMs = due / 10000 - kEpochDifferenceMs;
    // An absolute time becomes a delay on the scheduler's clock. A time already past gives 0, and
    // 100 ms ahead gives now + 100.
    dueMs = now + static_cast<uint64_t>(std::max<int64_t>(0, dueWallMs - wallNowMs));
  }
  // Negative periods were refused above, so the cast keeps the value.
  object->Arm(dueMs, static_cast<uint32_t>(periodMs));
  scheduler.WakeAll();
  return TRUE;
}

BOOL WINAPI CancelWaitableTimer(HANDLE timer) {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto object = platform::FindKernelObjectLocked<platform::WaitableTimerObject>(timer);
  if (!object) {
    SetLastError(platform::kErrorInvalidHandle);
    return FALSE;
  }
  // No waiter is woken, since a cancelled timer cannot satisfy a wait.
  object->Cancel();
  return TRUE;
}
