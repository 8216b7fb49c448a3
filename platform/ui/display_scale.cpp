#include "display_scale.h"
#include "ui/form_description.h"

namespace ui {
namespace {

// value * numerator / denominator, rounded half away from zero.
int Scale(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

}  // namespace

int DisplayDpi() {
  // Never below 96: at a scale of one or more every logical pixel is at least one
  // device pixel, so a place read back is the place that was set.
  static const int dpi = [] {
    int system = SystemDisplayDpi();
    return system >= kLogicalDpi ? system : kLogicalDpi;
  }();
  return dpi;
}

int ToDevice(int logical) { return Scale(logical, DisplayDpi(), kLogicalDpi); }

int ToLogical(int device) { return Scale(device, kLogicalDpi, DisplayDpi()); }

FontSpec ToDevice(const FontSpec& font) {
  FontSpec scaled = font;
  scaled.heightPx = ToDevice(font.heightPx);
  return scaled;
}

RECT LogicalRect(const RECT& device) {
  int left = ToLogical(device.left), top = ToLogical(device.top);
  return RECT{left, top, left + ToLogical(device.right - device.left), top + ToLogical(device.bottom - device.top)};
}

}  // namespace ui
