// Arrangements applied as moves of window handles, from any thread.
#pragma once

#include "ui/form_description.h"
#include "win/user.h"

namespace ui {

// An arrangement as moves of window handles. Applying it touches handles only, which
// the system checks: from another thread, after the window has gone, every move
// simply fails. Places and sizes here, as everywhere in the toolkit, are logical
// pixels (96 to the inch), which the toolkit turns into the display's.
struct WindowMove {
  HWND window;
  bool child;  // a control (placed in its parent's client area), not the form
  Dimension dimension;
  int value;
};
void ApplyWindowMoves(const std::vector<WindowMove>& moves);
// The place of a window (in its parent's client area for a child); false when it is gone.
bool WindowPlace(HWND window, bool child, RECT& place);

}  // namespace ui
