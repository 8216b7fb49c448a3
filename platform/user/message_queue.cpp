#include "user/message_queue.h"

#include "kernel/thread_exit.h"
#include "user/window_lifecycle.h"

#include <algorithm>
#include <map>

namespace platform {
namespace {

std::map<DWORD, std::shared_ptr<MessageQueue>>& Registry() {
  static auto* registry = new std::map<DWORD, std::shared_ptr<MessageQueue>>;
  return *registry;
}

// Takes the queue out of the registry when its thread ends, and answers every
// message still waiting to be run there so that no sender waits for ever.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder() { Release(); }
  void Release() {
    if (!queue) return;
    ForgetThreadWindows(queue->threadId);
    Scheduler& scheduler = Scheduler::Instance();
    std::lock_guard<std::mutex> guard(scheduler.Lock());
    Registry().erase(queue->threadId);
    for (auto& sent : queue->sent) {
      sent->done = true;
      scheduler.WakeThread(sent->senderThread);
    }
    queue->sent.clear();
    queue.reset();
  }
};
thread_local QueueHolder tQueue;

void ReleaseCurrentQueue() { tQueue.Release(); }

bool IsKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= 0x0109; }
bool IsMouseMove(UINT message) { return message == WM_MOUSEMOVE; }
bool IsMouseButton(UINT message) { return message > WM_MOUSEMOVE && message <= 0x020E; }

}  // namespace

DWORD KindOfMessage(UINT message) {
  if (IsKeyMessage(message)) return QS_KEY;
  if (IsMouseMove(message)) return QS_MOUSEMOVE;
  if (IsMouseButton(message)) return QS_MOUSEBUTTON;
  if (message == WM_PAINT) return QS_PAINT;
  if (message == WM_TIMER) return QS_TIMER;
  return QS_POSTMESSAGE;
}

bool MessageFilter::Accepts(HWND target, UINT message) const {
  if (window == reinterpret_cast<HWND>(-1)) {
    if (target) return false;
  } else if (window && target != window) {
    return false;
  }
  if (kinds != 0 && (kinds & KindOfMessage(message)) == 0) return false;
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

bool MessageQueue::HasMessagesFor(DWORD wakeMask, uint64_t now) const {
  if ((wakeMask & QS_SENDMESSAGE) && !sent.empty()) return true;
  if ((wakeMask & QS_POSTMESSAGE) && quit) return true;
  for (const MSG& message : posted) {
    if (wakeMask & KindOfMessage(message.message)) return true;
  }
  if ((wakeMask & QS_PAINT) && !paint.empty()) return true;
  if ((wakeMask & QS_TIMER) && EarliestTimerDue() <= now) return true;
  return false;
}

uint64_t MessageQueue::EarliestTimerDue() const {
  uint64_t earliest = kNoDeadline;
  for (const MessageTimer& timer : timers) earliest = std::min(earliest, timer.dueMs);
  return earliest;
}

std::shared_ptr<MessageQueue> CurrentQueueLocked() {
  if (!tQueue.queue) {
    static const bool registered = (AtThreadExit(&ReleaseCurrentQueue), true);
    (void)registered;
    // A thread with a queue takes part in the clock.
    ThreadRecord& self = Scheduler::Instance().CurrentLocked();
    tQueue.queue = std::make_shared<MessageQueue>();
    tQueue.queue->threadId = self.threadId;
    Registry()[self.threadId] = tQueue.queue;
  }
  return tQueue.queue;
}

std::shared_ptr<MessageQueue> CurrentQueue() {
  std::lock_guard<std::mutex> guard(Scheduler::Instance().Lock());
  return CurrentQueueLocked();
}

std::shared_ptr<MessageQueue> QueueOfThreadLocked(DWORD threadId) {
  auto found = Registry().find(threadId);
  return found == Registry().end() ? nullptr : found->second;
}

bool PostToThread(DWORD threadId, const MSG& message, bool atFront) {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto queue = QueueOfThreadLocked(threadId);
  if (!queue) return false;
  if (atFront)
    queue->posted.push_front(message);
  else
    queue->posted.push_back(message);
  scheduler.WakeThread(threadId);
  return true;
}

void SetPaintPending(DWORD threadId, HWND window, bool pending) {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto queue = QueueOfThreadLocked(threadId);
  if (!queue) return;
  auto& paint = queue->paint;
  auto found = std::find(paint.begin(), paint.end(), window);
  if (pending && found == paint.end()) {
    paint.push_back(window);
    scheduler.WakeThread(threadId);
  } else if (!pending && found != paint.end()) {
    paint.erase(found);
  }
}

void ForgetWindowInQueue(DWORD threadId, HWND window) {
  std::lock_guard<std::mutex> guard(Scheduler::Instance().Lock());
  auto queue = QueueOfThreadLocked(threadId);
  if (!queue) return;
  auto& posted = queue->posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(), [window](const MSG& m) { return m.hwnd == window; }),
               posted.end());
  auto& timers = queue->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [window](const MessageTimer& t) { return t.window == window; }),
               timers.end());
  auto& paint = queue->paint;
  paint.erase(std::remove(paint.begin(), paint.end(), window), paint.end());
}

QueueCounts CountQueues() {
  std::lock_guard<std::mutex> guard(Scheduler::Instance().Lock());
  QueueCounts counts;
  for (const auto& entry : Registry()) {
    ++counts.queues;
    counts.timers += static_cast<int>(entry.second->timers.size());
  }
  return counts;
}

}  // namespace platform
