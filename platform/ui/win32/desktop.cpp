// What the toolkit asks of the Windows desktop: the program's icon (icon resource 1 of
// the executable, which the taskbar, Alt+Tab and the window's corner show through the
// window class) and the display's density.
#include <windows.h>

#include "../control_state.h"
#include "../display_scale.h"

namespace ui {

WindowClassIcon ProgramIcon() { return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)); }

// The system's DPI. The manifest declares the program DPI-aware, so this is the
// display's own (144 at 150 %); a program that were not would be told 96 and
// stretched by the system.
int SystemDisplayDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace ui
