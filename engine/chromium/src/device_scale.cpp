#include "device_scale.h"

#include <cmath>

#include "win/gdi.h"

namespace wkechromium {

namespace {
constexpr int kLogicalDpi = 96;
}

DeviceScale DeviceScale::FromDpi(int dpi) {
  return dpi > kLogicalDpi ? DeviceScale(static_cast<double>(dpi) / kLogicalDpi) : DeviceScale();
}

DeviceScale DeviceScale::OfDisplay() {
  // A memory device context reports the screen's density.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return DeviceScale();
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  DeleteDC(dc);
  return FromDpi(dpi);
}

int DeviceScale::CssSide(int deviceSide) const {
  if (deviceSide <= 0) return 0;
  // The smallest c with c * factor > deviceSide - 1 (the quotient checked, as it is
  // rounded).
  int css = static_cast<int>(std::floor((deviceSide - 1) / factor)) + 1;
  if (css * factor <= deviceSide - 1) ++css;
  if (css > 1 && (css - 1) * factor > deviceSide - 1) --css;
  return css;
}

int DeviceScale::ToDevice(double css) const { return static_cast<int>(std::lround(css * factor)); }

}  // namespace wkechromium
