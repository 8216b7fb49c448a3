// The stand-in's desktop: its screens draw no window icons, and its display density is
// the stand-in GDI's (96 pixels to the inch unless PROMO_SCREEN_DPI says otherwise).
#include "../control_state.h"
#include "../display_scale.h"
#include "win/gdi.h"

namespace ui {

WindowClassIcon ProgramIcon() { return nullptr; }

int SystemDisplayDpi() {
  HDC dc = CreateCompatibleDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : kLogicalDpi;
  if (dc) DeleteDC(dc);
  return dpi;
}

}  // namespace ui
