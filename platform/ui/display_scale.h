// The toolkit's logical pixels and the display's device pixels. Forms, controls,
// arrangements and fonts are given, and control places are read, in logical pixels
// (96 to the inch). On a denser display (Windows at 125 % or 150 %) windows are
// created, moved and painted in device pixels, with fonts at the display's size, so
// that text and edges are drawn at the display's resolution instead of stretched.
#pragma once

#include "ui/form_description.h"
#include "win/user.h"

namespace ui {

constexpr int kLogicalDpi = 96;

// The display's pixels per inch, read once (the platform's side: desktop_*.cpp).
int SystemDisplayDpi();
int DisplayDpi();

int ToDevice(int logical);
int ToLogical(int device);
FontSpec ToDevice(const FontSpec& font);
// A rectangle of device pixels in logical pixels: its corner and its size converted,
// so that converting back gives the same window.
RECT LogicalRect(const RECT& device);

}  // namespace ui
