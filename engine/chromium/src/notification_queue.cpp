#include "notification_queue.h"
#include "dropped_work.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "win/kernel.h"
#include "win/user.h"

namespace wkechromium {

namespace {

constexpr UINT kRunTasksMessage = WM_USER + 0x1C0;
constexpr char16_t kWindowClass[] = u"WkeChromiumNotifications";

struct QueuedTask {
  TaskKind kind;
  Task task;
};

struct OwnerThread {
  HWND window = nullptr;
  HANDLE wakeEvent = nullptr;  // set whenever a waiter of this thread should look again
  std::deque<QueuedTask> tasks;
  int waitDepth = 0;
  std::condition_variable wake;
};

// Under queueLock. Entries live as long as the module: waiters keep pointers. The
// table is never destroyed, so that the module's orderly end, which runs after static
// destructors at exit, still finds it.
std::mutex queueLock;
auto& owners = *new std::map<DWORD, std::unique_ptr<OwnerThread>>();

OwnerThread& OwnerFor(DWORD thread) {
  auto& slot = owners[thread];
  if (!slot) slot = std::make_unique<OwnerThread>();
  return *slot;
}

LRESULT CALLBACK NotificationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTasksMessage) {
    NotificationQueue::RunQueuedTasks(false);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool classRegistered = false;  // under queueLock

// What a thread that owns windows still serves while it waits for Chromium: the
// person's keys and clicks and the painting they cause, so that a page that stops
// answering never freezes the window. Timers and other posted work wait for the
// thread's own loop. A Tab key-down is the dialog's navigation key, which only the
// thread's message hook hands to a window, as in the thread's own loops.
constexpr DWORD kWakeOnInput = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_SENDMESSAGE;
constexpr int kMostMessagesPerWake = 64;

void DispatchInputWhileWaiting() {
  MSG message{};
  int handled = 0;
  // Keys and clicks in the order they came, then the painting they caused.
  for (UINT kinds : {PM_QS_INPUT, PM_QS_PAINT}) {
    while (handled < kMostMessagesPerWake && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | kinds)) {
      ++handled;
      if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

bool RegisterWindowClassOnce() {
  std::lock_guard<std::mutex> hold(queueLock);
  if (!classRegistered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = NotificationWindowProc;
    wc.lpszClassName = AsWide(kWindowClass);
    classRegistered = RegisterClassW(&wc) != 0;
  }
  return classRegistered;
}

// Takes the next task the thread may run now; false when there is none.
bool TakeTask(OwnerThread& owner, bool answersOnly, Task& out) {
  for (auto it = owner.tasks.begin(); it != owner.tasks.end(); ++it) {
    if (answersOnly && it->kind != TaskKind::Answer) continue;
    out = std::move(it->task);
    owner.tasks.erase(it);
    return true;
  }
  return false;
}

// Nothing a task throws (memory running out) leaves the engine's side of a dispatch.
void RunTask(Task& task) {
  try {
    task();
  } catch (...) {
    SayDropped("the rest of a notification task on the view's thread");
  }
}

}  // namespace

std::mutex& NotificationQueue::Lock() { return queueLock; }

DWORD NotificationQueue::CurrentThread() { return GetCurrentThreadId(); }

bool NotificationQueue::PrepareCurrentThread() {
  DWORD thread = CurrentThread();
  {
    std::lock_guard<std::mutex> hold(queueLock);
    if (OwnerFor(thread).window) return true;
  }
  if (!RegisterWindowClassOnce()) return false;
  HWND window = CreateWindowExW(0, AsWide(kWindowClass), AsWide(u""), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!window) return false;
  HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::lock_guard<std::mutex> hold(queueLock);
  OwnerThread& owner = OwnerFor(thread);
  owner.window = window;
  if (!owner.wakeEvent) owner.wakeEvent = wake;
  else if (wake) CloseHandle(wake);
  return true;
}

bool NotificationQueue::Deliver(DWORD thread, TaskKind kind, Task task) {
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> hold(queueLock);
    auto found = owners.find(thread);
    if (found == owners.end()) return false;
    OwnerThread& owner = *found->second;
    bool waiting = owner.waitDepth > 0;
    if (!owner.window && !(kind == TaskKind::Answer && waiting)) return false;
    owner.tasks.push_back({kind, std::move(task)});
    if (waiting) {
      owner.wake.notify_all();
      if (owner.wakeEvent) SetEvent(owner.wakeEvent);
    }
    window = owner.window;
  }
  if (window) PostMessageW(window, kRunTasksMessage, 0, 0);
  return true;
}

void NotificationQueue::WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  DWORD thread = CurrentThread();
  std::unique_lock<std::mutex> hold(queueLock);
  OwnerThread& owner = OwnerFor(thread);
  ++owner.waitDepth;
  while (!done()) {
    Task task;
    if (TakeTask(owner, true, task)) {
      hold.unlock();
      RunTask(task);
      hold.lock();
      continue;
    }
    if (owner.window && owner.wakeEvent) {
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      HANDLE wake = owner.wakeEvent;
      hold.unlock();
      DWORD result = MsgWaitForMultipleObjects(1, &wake, FALSE, static_cast<DWORD>(left), kWakeOnInput);
      if (result == WAIT_OBJECT_0 + 1) DispatchInputWhileWaiting();
      hold.lock();
      if (result == WAIT_FAILED && owner.wake.wait_until(hold, deadline) == std::cv_status::timeout) break;
      continue;
    }
    if (owner.wake.wait_until(hold, deadline) == std::cv_status::timeout && !done()) break;
  }
  --owner.waitDepth;
}

void NotificationQueue::WakeWaiters() {
  std::lock_guard<std::mutex> hold(queueLock);
  for (auto& [thread, owner] : owners)
    if (owner->waitDepth > 0) {
      owner->wake.notify_all();
      if (owner->wakeEvent) SetEvent(owner->wakeEvent);
    }
}

void NotificationQueue::RunQueuedTasks(bool answersOnly) {
  DWORD thread = CurrentThread();
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> hold(queueLock);
      if (!TakeTask(OwnerFor(thread), answersOnly, task)) return;
    }
    RunTask(task);
  }
}

void NotificationQueue::ReleaseCurrentThread() {
  HWND window = nullptr;
  bool othersLeft = false;
  {
    std::lock_guard<std::mutex> hold(queueLock);
    auto found = owners.find(CurrentThread());
    if (found == owners.end() || !found->second->window) return;
    window = found->second->window;
    found->second->window = nullptr;
    auto& tasks = found->second->tasks;
    for (auto it = tasks.begin(); it != tasks.end();) it = it->kind == TaskKind::Notice ? tasks.erase(it) : ++it;
    for (auto& [thread, entry] : owners) othersLeft = othersLeft || entry->window;
  }
  DestroyWindow(window);
  std::lock_guard<std::mutex> hold(queueLock);
  if (!othersLeft && classRegistered && UnregisterClassW(AsWide(kWindowClass), nullptr)) classRegistered = false;
}

void NotificationQueue::DropTasks() {
  std::lock_guard<std::mutex> hold(queueLock);
  for (auto& [thread, entry] : owners) entry->tasks.clear();
}

}  // namespace wkechromium
