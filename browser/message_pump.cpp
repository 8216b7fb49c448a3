#include "message_pump.h"

#include <atomic>

#include "platform/clock.h"
#include "win/kernel.h"

namespace {

constexpr LONGLONG kTimerUnitsPerMs = -10000;  // relative due time, 100 ns units
constexpr DWORD kWakeOnAllInput = 0xFF;

std::atomic<HHOOK> installedHook{nullptr};

// Set by the hook for every message taken off this thread's queue: true only when the
// hook has dispatched it itself (a Tab key-down), so that the loop that retrieved it
// hands it on no further and a Tab reaches its window once. A message taken by another
// loop (one run while a sent message is served) leaves no mark for the next one.
thread_local bool tDispatchedByHook = false;

// Sleeps for what is left of a wait whose timer could not be used: never spin.
void SleepRemainder(uint64_t deadlineMs) {
  uint64_t now = platform::ClockNowMs();
  if (now < deadlineMs) Sleep(platform::SystemWaitMs(deadlineMs - now));
}

}  // namespace

void DispatchWaitingMessages() {
  MSG message{};
  for (;;) {
    tDispatchedByHook = false;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
    if (message.message == WM_QUIT) {
      // Swallowing the quit would leave the program running after its window closed.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (tDispatchedByHook) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void WaitWithMessages(int32_t ms) {
  DispatchWaitingMessages();
  if (ms <= 0) return;
  uint64_t deadline = platform::ClockNowMs() + static_cast<uint64_t>(ms);

  LARGE_INTEGER due{};
  due.QuadPart = static_cast<LONGLONG>(platform::SystemWaitMs(static_cast<uint64_t>(ms))) * kTimerUnitsPerMs;
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    if (timer != nullptr) CloseHandle(timer);
    SleepRemainder(deadline);
    DispatchWaitingMessages();
    return;
  }
  for (;;) {
    DWORD result = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, kWakeOnAllInput);
    if (result == WAIT_OBJECT_0) break;
    if (result == WAIT_FAILED) {
      SleepRemainder(deadline);
      break;
    }
    DispatchWaitingMessages();
    // The program is ending: a quit message stays queued for the thread's own loop,
    // and waiting on would only wake for it again.
    MSG peeked{};
    if (PeekMessageW(&peeked, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) break;
  }
  CancelWaitableTimer(timer);
  CloseHandle(timer);
  DispatchWaitingMessages();
}

HHOOK MessageHookHandle() { return installedHook.load(); }

bool InstallMessageHook() {
  if (installedHook.load() != nullptr) return true;
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, MessageHookProc, nullptr, GetCurrentThreadId());
  installedHook.store(hook);
  return hook != nullptr;
}

LRESULT CALLBACK MessageHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && wParam == PM_REMOVE && lParam != 0) {
    MSG message;
    __builtin_memcpy(&message, reinterpret_cast<const void*>(lParam), sizeof message);
    const bool tab = message.message == WM_KEYDOWN && message.wParam == VK_TAB;
    if (tab) {
      TranslateMessage(reinterpret_cast<const MSG*>(lParam));
      DispatchMessageW(reinterpret_cast<const MSG*>(lParam));
    }
    // After the dispatch: loops run inside it have marked their own messages.
    tDispatchedByHook = tab;
  }
  return CallNextHookEx(installedHook.load(), code, wParam, lParam);
}
