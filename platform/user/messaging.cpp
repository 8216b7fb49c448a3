#include "user/messaging.h"

#include <algorithm>
#include <vector>

#include "kernel/errors.h"
#include "platform/input_state.h"
#include "user/window_table.h"
#include "win/kernel.h"

namespace platform {
namespace {

thread_local std::vector<MessageOrigin> tOrigins;

struct OriginScope {
  explicit OriginScope(MessageOrigin origin) { tOrigins.push_back(origin); }
  ~OriginScope() { tOrigins.pop_back(); }
};

// Finds the message a retrieval would answer now (scheduler lock held). Order:
// posted, quit (once nothing posted is left), paint, due timers.
bool FindRetrievableLocked(MessageQueue& queue, const MessageFilter& filter, uint64_t now, MSG* out, bool remove) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!filter.Accepts(it->hwnd, it->message)) continue;
    if (out) *out = *it;
    if (remove) queue.posted.erase(it);
    return true;
  }
  bool quitInRange = ((filter.first == 0 && filter.last == 0) || (filter.first <= WM_QUIT && WM_QUIT <= filter.last)) &&
                     (filter.kinds == 0 || (filter.kinds & QS_POSTMESSAGE) != 0);
  if (queue.quit && queue.posted.empty() && quitInRange) {
    if (out) *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, 0, {}};
    if (remove) queue.quit = false;
    return true;
  }
  for (HWND window : queue.paint) {
    if (!filter.Accepts(window, WM_PAINT)) continue;
    // Paint stays pending until the window is validated.
    if (out) *out = MSG{window, WM_PAINT, 0, 0, 0, {}};
    return true;
  }
  MessageTimer* due = nullptr;
  for (MessageTimer& timer : queue.timers)
    if (timer.dueMs <= now && filter.Accepts(timer.window, WM_TIMER) && (!due || timer.dueMs < due->dueMs))
      due = &timer;
  if (due) {
    if (out)
      *out = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure), 0, {}};
    // The next one is due a period after this delivery.
    if (remove) due->dueMs = now + due->periodMs;
    return true;
  }
  return false;
}

}  // namespace

// The carrier of RunOnWindowThread: never reaches a window procedure.
constexpr UINT kRunOnWindowThread = 0x03FF;
constexpr WPARAM kRunOnWindowThreadMark = 0x52554E57;

MessageOrigin CurrentMessageOrigin() { return tOrigins.empty() ? MessageOrigin::None : tOrigins.back(); }

LRESULT CallWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, MessageOrigin origin) {
  if (message == kRunOnWindowThread && wParam == kRunOnWindowThreadMark && origin == MessageOrigin::SentFromThread)
    return (*reinterpret_cast<const std::function<LRESULT()>*>(lParam))();
  WNDPROC procedure = nullptr;
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) {
      SetLastError(kErrorInvalidWindowHandle);
      return 0;
    }
    procedure = record->procedure;
  }
  if (!procedure) return 0;
  OriginScope scope(origin);
  return procedure(window, message, wParam, lParam);
}

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD owner = 0;
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) {
      SetLastError(kErrorInvalidWindowHandle);
      return 0;
    }
    owner = record->threadId;
  }
  if (owner == GetCurrentThreadId()) return CallWindowProcedure(window, message, wParam, lParam, MessageOrigin::Sent);

  Scheduler& scheduler = Scheduler::Instance();
  std::unique_lock<std::mutex> held(scheduler.Lock());
  auto target = QueueOfThreadLocked(owner);
  if (!target) return 0;  // the owner thread has ended
  auto mine = CurrentQueueLocked();
  auto sent = std::make_shared<SentMessage>(SentMessage{window, message, wParam, lParam, mine->threadId});
  target->sent.push_back(sent);
  scheduler.WakeThread(owner);
  for (;;) {
    // While waiting for the reply, run what others send to this thread: two threads
    // sending to each other must not deadlock.
    scheduler.Wait(held, [&] { return sent->done || !mine->sent.empty(); }, nullptr);
    if (sent->done) return sent->result;
    held.unlock();
    ProcessSentMessages();
    held.lock();
  }
}

LRESULT RunOnWindowThread(HWND window, const std::function<LRESULT()>& work) {
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return work();
  return SendToWindow(window, kRunOnWindowThread, kRunOnWindowThreadMark, reinterpret_cast<LPARAM>(&work));
}

void ProcessSentMessages() {
  Scheduler& scheduler = Scheduler::Instance();
  std::unique_lock<std::mutex> held(scheduler.Lock());
  auto queue = CurrentQueueLocked();
  while (!queue->sent.empty()) {
    std::shared_ptr<SentMessage> sent = queue->sent.front();
    queue->sent.pop_front();
    held.unlock();
    LRESULT result =
        CallWindowProcedure(sent->window, sent->message, sent->wParam, sent->lParam, MessageOrigin::SentFromThread);
    held.lock();
    sent->result = result;
    sent->done = true;
    scheduler.WakeThread(sent->senderThread);
  }
}

bool RetrieveMessage(MSG* message, const MessageFilter& filter, bool remove) {
  ProcessSentMessages();
  MSG found{};
  {
    Scheduler& scheduler = Scheduler::Instance();
    std::lock_guard<std::mutex> guard(scheduler.Lock());
    auto queue = CurrentQueueLocked();
    uint64_t now = scheduler.NowLocked();
    if (!FindRetrievableLocked(*queue, filter, now, &found, remove)) return false;
    found.time = static_cast<DWORD>(scheduler.ProgramNowLocked());
    found.pt = CursorPosition();
    queue->lastMessageTime = found.time;
    queue->lastMessagePoint = found.pt;
  }
  if (remove) NoteRetrievedMessage(found);
  CallGetMessageHooks(remove, &found);
  if (message) *message = found;
  return true;
}

void WaitForRetrievable(const MessageFilter& filter) {
  Scheduler& scheduler = Scheduler::Instance();
  std::unique_lock<std::mutex> held(scheduler.Lock());
  auto queue = CurrentQueueLocked();
  scheduler.Wait(
      held,
      [&] {
        return !queue->sent.empty() ||
               FindRetrievableLocked(*queue, filter, scheduler.NowLocked(), nullptr, false);
      },
      [&] {
        // Only timers the filter accepts can end the wait by themselves.
        uint64_t due = kNoDeadline;
        for (const MessageTimer& timer : queue->timers)
          if (filter.Accepts(timer.window, WM_TIMER)) due = std::min(due, timer.dueMs);
        return due;
      });
}

}  // namespace platform
