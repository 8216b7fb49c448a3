// What other parts of the window system learn when a window goes away.
#pragma once

#include "win/types.h"

namespace platform {

// Focus, capture and the active window let go of a window being destroyed.
void ForgetWindowInInput(HWND window);
// Activation for what the program does, as Windows does it: a top-level window that
// appears (created visible, or shown with a command that activates) becomes the active
// window and, unless withFocus is false (shown minimised), takes the focus as
// DefWindowProc's WM_ACTIVATE gives it; nothing happens when it is active already
// and the focus lies inside it.
void ActivateWindow(HWND window, bool withFocus);
// A top-level window is hidden, minimised or destroyed: if it is active or its tree
// holds the focus, both pass to the topmost other visible, restored and enabled
// top-level window of its thread, or to none.
void PassActivationOn(HWND window);
// The input-method placement of a destroyed window is dropped.
void ForgetWindowInInputMethod(HWND window);

// A thread is ending: its windows go without messages (their procedures may no
// longer run there), with every window below them.
void ForgetThreadWindows(DWORD threadId);

}  // namespace platform
