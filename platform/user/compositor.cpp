// What the screens read: the visible windows in drawing order with their surfaces.
#include <algorithm>

#include "user/window_table.h"

namespace platform {
namespace {

void VisitTree(WindowTable& table, const std::vector<HWND>& windows, POINT parentOrigin, const RECT& parentClip,
               const std::function<void(const VisibleWindow&)>& visit) {
  for (HWND handle : windows) {
    WindowRecord* record = table.Find(handle);
    if (!record || !(record->style & WS_VISIBLE) || (record->style & WS_MINIMIZE)) continue;
    POINT origin{parentOrigin.x + record->rect.left, parentOrigin.y + record->rect.top};
    RECT screen{origin.x, origin.y, origin.x + record->surface.width, origin.y + record->surface.height};
    RECT clip{std::max(screen.left, parentClip.left), std::max(screen.top, parentClip.top),
              std::min(screen.right, parentClip.right), std::min(screen.bottom, parentClip.bottom)};
    SurfaceView view{record->surface.pixels.data(), record->surface.width, record->surface.height,
                     record->surface.width};
    Blend blend = (record->exStyle & WS_EX_LAYERED) ? record->blend : Blend::Opaque;
    visit(VisibleWindow{handle, screen, clip, view, blend});
    VisitTree(table, record->children, origin, clip, visit);
  }
}

}  // namespace

void ForEachVisibleWindow(const std::function<void(const VisibleWindow&)>& visit) {
  WindowTable& table = WindowTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  const RECT everywhere{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  VisitTree(table, table.TopLevel(), POINT{0, 0}, everywhere, visit);
}

}  // namespace platform
