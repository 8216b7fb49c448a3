// The Windows-named message functions over the messaging core.
#include "kernel/errors.h"
#include "kernel/kernel_objects.h"
#include "user/messaging.h"
#include "user/window_table.h"
#include "win/kernel.h"

using namespace platform;

namespace {

bool IsTimerProcedure(HWND window, UINT_PTR id, TIMERPROC procedure) {
  std::lock_guard<std::mutex> guard(Scheduler::Instance().Lock());
  for (const MessageTimer& timer : CurrentQueueLocked()->timers)
    if (timer.window == window && timer.id == id && timer.procedure == procedure) return true;
  return false;
}

DWORD OwnerThreadOf(HWND window) {
  auto [table, guard, record] = LockWindow(window);
  return record ? record->threadId : 0;
}

}  // namespace

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  DWORD owner = OwnerThreadOf(window);
  if (!owner || !PostToThread(owner, MSG{window, message, wParam, lParam, 0, {}})) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId == GetCurrentThreadId()) CurrentQueue();  // posting to oneself makes the queue
  if (!PostToThread(threadId, MSG{nullptr, message, wParam, lParam, 0, {}})) {
    SetLastError(kErrorInvalidParameter);
    return FALSE;
  }
  return TRUE;
}

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendToWindow(window, message, wParam, lParam);
}

BOOL WINAPI PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  MessageFilter filter{window, filterMin, filterMax};
  filter.kinds = removeFlags >> 16;  // PM_QS_*: the kinds of message to look at
  return RetrieveMessage(message, filter, removeFlags & PM_REMOVE) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  MessageFilter filter{window, filterMin, filterMax};
  MSG found{};
  while (!RetrieveMessage(&found, filter, true)) WaitForRetrievable(filter);
  if (message) *message = found;
  return found.message == WM_QUIT ? FALSE : TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  auto queue = CurrentQueueLocked();
  queue->quit = true;
  queue->quitCode = exitCode;
}

BOOL WINAPI InSendMessage() { return CurrentMessageOrigin() == MessageOrigin::SentFromThread ? TRUE : FALSE; }

DWORD WINAPI GetMessageTime() {
  Scheduler& scheduler = Scheduler::Instance();
  std::lock_guard<std::mutex> guard(scheduler.Lock());
  return CurrentQueueLocked()->lastMessageTime;
}

LRESULT WINAPI DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  if (message->message == WM_TIMER && message->lParam) {
    // Only a procedure given to SetTimer is called: a WM_TIMER posted by anyone with
    // an address in lParam must not become a call to that address.
    auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    if (!IsTimerProcedure(message->hwnd, message->wParam, procedure)) return 0;
    procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  if (!message->hwnd) return 0;
  return CallWindowProcedure(message->hwnd, message->message, message->wParam, message->lParam,
                             MessageOrigin::Posted);
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  if (waitAll) {
    // Waiting for all objects and input together is not needed by the program.
    SetLastError(kErrorNotSupported);
    return WAIT_FAILED;
  }
  auto queue = CurrentQueue();
  Scheduler& scheduler = Scheduler::Instance();
  return WaitForAnyObject(
      handles, count, milliseconds, [&] { return queue->HasMessagesFor(wakeMask, scheduler.NowLocked()); },
      [&] { return (wakeMask & QS_TIMER) ? queue->EarliestTimerDue() : kNoDeadline; });
}
