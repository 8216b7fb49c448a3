// How the message a recording window procedure is handling reached it. The stand-in
// tells it directly; on Windows a WH_CALLWNDPROC hook on the window's thread sees every
// sent message just before the procedure does, and says whether it came from the
// thread itself.
#pragma once

#include "win/windows.h"

namespace platform::testing {

enum class Arrival {
  Sent,            // SendMessageW on the window's own thread
  SentFromThread,  // SendMessageW from another thread
  Posted,          // dispatched from the queue
  HookRemove,      // seen by the message hook, being removed from the queue
  HookNoRemove,    // seen by the message hook, left in the queue
  Any,             // expected entries only: any arrival
};

// Called on a thread before it creates recording windows (once per thread is enough).
void WatchArrivals();

// For the message the calling procedure has just received.
Arrival ArrivalOf(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::testing
