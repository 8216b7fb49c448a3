// The stand-in's desktop: its screens draw no window icons and count 96 pixels to the
// inch, so the toolkit's logical pixels are its device pixels.
#include "../control_state.h"
#include "../display_scale.h"

namespace ui {

WindowClassIcon ProgramIcon() { return nullptr; }

int SystemDisplayDpi() { return kLogicalDpi; }

}  // namespace ui
