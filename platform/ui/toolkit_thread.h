// What the user-interface thread needs before the toolkit's first window.
#pragma once

#include "win/types.h"

namespace ui {

// Registers the window classes and initialises COM for the calling thread (once per
// thread); the thread that builds forms is the user-interface thread.
void PrepareToolkitThread();

// The window of the form built last, while it exists (message boxes centre over it).
HWND LatestFormWindow();

}  // namespace ui
