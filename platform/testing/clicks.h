// A person's clicks on the headless screen, through the stand-in's injected input:
// each step is served before the next, as a hand leaves time for.
#pragma once

#include "ui/control.h"
#include "win/windows.h"

namespace platform::testing {

// The centre of a window (a control's, for one) on the screen.
POINT CentreOf(HWND window);
inline POINT CentreOf(const ui::Control& control) { return CentreOf(control.Handle()); }

// Moves there, presses and releases the left button, serving the messages after each.
void Click(POINT at);

}  // namespace platform::testing
