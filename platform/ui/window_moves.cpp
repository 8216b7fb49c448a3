// Arrangements applied as moves of window handles, in logical pixels.
#include <algorithm>

#include "display_scale.h"
#include "ui/form_description.h"
#include "ui/window_moves.h"
#include "win/user.h"

namespace ui {

bool WindowPlace(HWND window, bool child, RECT& place) {
  if (!GetWindowRect(window, &place)) return false;
  HWND parent = child ? GetParent(window) : nullptr;
  if (parent) {
    POINT topLeft{place.left, place.top};
    if (!ScreenToClient(parent, &topLeft)) return false;
    place = RECT{topLeft.x, topLeft.y, topLeft.x + (place.right - place.left), topLeft.y + (place.bottom - place.top)};
  }
  place = LogicalRect(place);
  return true;
}

void ApplyWindowMoves(const std::vector<WindowMove>& moves) {
  for (const WindowMove& move : moves) {
    RECT r;
    if (!WindowPlace(move.window, move.child, r)) continue;  // the window is gone
    int left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
    switch (move.dimension) {
      case Dimension::Width: width = move.value; break;
      case Dimension::Height: height = move.value; break;
      case Dimension::Left: left = move.value; break;
      case Dimension::Top: top = move.value; break;
    }
    MoveWindow(move.window, ToDevice(left), ToDevice(top), ToDevice(std::max(0, width)), ToDevice(std::max(0, height)),
               TRUE);
  }
}

}  // namespace ui
