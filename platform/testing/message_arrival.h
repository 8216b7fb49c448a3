// How the message a recording window procedure is handling reached it. The stand-in
// tells it directly; on Windows a WH_CALLWNDPROC hook on the window's thread sees every
// sent message just before the procedure does, and says whether it came from the
// thread itself.
#pragma once

#include "message_recorder.h"

namespace platform::testing {

// Called on a thread before it creates recording windows (once per thread is enough).
void WatchArrivals();

// For the message the calling procedure has just received.
Arrival ArrivalOf(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::testing
