// Runs work on the thread that owns a view. Each owner thread gets a hidden window;
// the reader thread queues a task and posts a message to that window, whose window
// procedure runs the task inside the thread's own message dispatching.
//
// Tasks that must be answered for the page to go on (dialogs, navigation decisions,
// new-view requests) may also run while that thread is blocked in a synchronous
// engine call (WaitFor), where the old engine called its callbacks too; otherwise a
// script that opens an alert would never return.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "win/types.h"

namespace wkechromium {

enum class TaskKind { Notice, Answer };
using Task = std::function<void()>;

class NotificationQueue {
 public:
  // The calling thread's id as the platform numbers threads.
  static DWORD CurrentThread();

  // Gives the calling thread its hidden window (once). False when the platform
  // cannot make windows; the thread then gets Answer tasks only inside WaitFor.
  static bool PrepareCurrentThread();

  // Queues a task for thread `thread`. False when nothing can run it there: the
  // caller then answers for the page itself.
  static bool Deliver(DWORD thread, TaskKind kind, Task task);

  // Blocks the calling thread until done() holds or the deadline passes, running its
  // Answer tasks meanwhile. done() is evaluated under Lock().
  static void WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

  // Wakes every thread inside WaitFor to look at done() again. Call after changing
  // what done() reads, under Lock() or after it.
  static void WakeWaiters();

  // The one lock of the queues and of the synchronous-call records.
  static std::mutex& Lock();

  // Runs every task queued for the calling thread (the hidden window's procedure).
  static void RunQueuedTasks(bool answersOnly);

  // Destroys the calling thread's hidden window (its queued notices are dropped), and
  // the window class once no hidden window is left.
  static void ReleaseCurrentThread();

  // At the engine's end: every queued task is dropped.
  static void DropTasks();
};

}  // namespace wkechromium
