// Per-thread message queues: posted messages, messages sent from other threads,
// timers, the quit flag and the windows waiting for paint. Queue state is guarded by
// the scheduler lock, so that a wait can test it and sleep in one step.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "kernel/scheduler.h"
#include "win/user.h"

namespace platform {

// A message sent from another thread, waiting for the owner to run it.
struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD senderThread;
  LRESULT result = 0;
  bool done = false;
};

struct MessageTimer {
  HWND window;
  UINT_PTR id;
  UINT periodMs;
  uint64_t dueMs;
  TIMERPROC procedure;
};

// Which messages a retrieval accepts.
struct MessageFilter {
  HWND window;  // nullptr: any; (HWND)-1: thread messages only
  UINT first;
  UINT last;
  DWORD kinds = 0;  // QS_* kinds of message accepted (PeekMessageW's PM_QS_*); 0: every kind
  bool Accepts(HWND target, UINT message) const;
};

struct MessageQueue {
  DWORD threadId = 0;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<MessageTimer> timers;
  std::vector<HWND> paint;  // windows of this thread with an update region
  bool quit = false;
  int quitCode = 0;
  DWORD lastMessageTime = 0;
  POINT lastMessagePoint{};
  UINT_PTR nextThreadTimerId = 0x7FFF0000;

  // Scheduler lock held for the rest.
  bool HasMessagesFor(DWORD wakeMask, uint64_t now) const;
  uint64_t EarliestTimerDue() const;
};

// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> CurrentQueueLocked();
std::shared_ptr<MessageQueue> CurrentQueue();
// The queue of another thread, or none when the thread has none (lock held).
std::shared_ptr<MessageQueue> QueueOfThreadLocked(DWORD threadId);

// Adds a posted message to a thread's queue and wakes it; false when the thread has
// no queue. atFront puts it before the other posted messages.
bool PostToThread(DWORD threadId, const MSG& message, bool atFront = false);

// Queue changes for painting (called with the window lock held; takes the scheduler lock).
void SetPaintPending(DWORD threadId, HWND window, bool pending);
// Drops everything of a window from its thread's queue (window destruction).
void ForgetWindowInQueue(DWORD threadId, HWND window);

// Live queues and the message timers they hold (takes the scheduler lock).
struct QueueCounts {
  int queues = 0;
  int timers = 0;
};
QueueCounts CountQueues();

}  // namespace platform
