#include "../message_arrival.h"

namespace platform::testing {
namespace {

// The last sent message the hook saw on this thread, until its procedure claims it.
struct SentMessage {
  bool pending = false;
  bool fromThisThread = false;
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
};

thread_local SentMessage tSent;
thread_local HHOOK tHook = nullptr;

LRESULT CALLBACK SeeSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && lParam) {
    auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    tSent = SentMessage{true, wParam != 0, sent->hwnd, sent->message, sent->wParam};
  }
  return CallNextHookEx(tHook, code, wParam, lParam);
}

}  // namespace

void WatchArrivals() {
  if (!tHook) tHook = SetWindowsHookExW(WH_CALLWNDPROC, SeeSentMessage, nullptr, GetCurrentThreadId());
}

Arrival ArrivalOf(HWND window, UINT message, WPARAM wParam, LPARAM) {
  const SentMessage& sent = tSent;
  // The lParam is left out: the system may hand the hook a copy of what it points to.
  if (sent.pending && sent.window == window && sent.message == message && sent.wParam == wParam) {
    tSent.pending = false;
    return sent.fromThisThread ? Arrival::Sent : Arrival::SentFromThread;
  }
  return Arrival::Posted;
}

}  // namespace platform::testing
