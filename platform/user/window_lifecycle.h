// What other parts of the window system learn when a window goes away.
#pragma once

#include "win/types.h"

namespace platform {

// Focus, capture and the active window let go of a window being destroyed.
void ForgetWindowInInput(HWND window);
// The input-method placement of a destroyed window is dropped.
void ForgetWindowInInputMethod(HWND window);

// A thread is ending: its windows go without messages (their procedures may no
// longer run there), with every window below them.
void ForgetThreadWindows(DWORD threadId);

}  // namespace platform
