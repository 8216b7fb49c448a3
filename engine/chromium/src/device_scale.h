// The view's device pixels and the page's CSS pixels at the display's density. The
// program is DPI-aware: its windows, the view's size, the mouse's places and the
// painted picture are in device pixels, while the page lays itself out in CSS pixels,
// factor (DPI / 96) device pixels each, as a browser on that display does.
#pragma once

namespace wkechromium {

class DeviceScale {
 public:
  constexpr DeviceScale() = default;
  // Never below 1, as the program's own windows are scaled (an unknown density is 96).
  static DeviceScale FromDpi(int dpi);
  // The display's density as the desktop reports it.
  static DeviceScale OfDisplay();

  double Factor() const { return factor; }
  bool IsOne() const { return factor == 1.0; }

  // The CSS side of a view side: the smallest whose picture covers the view. Chromium's
  // picture of a page of CSS side c is ceil(c * factor) device pixels, so it is the
  // view's side or one pixel more, never less.
  int CssSide(int deviceSide) const;
  double ToCss(double device) const { return device / factor; }
  int ToDevice(double css) const;

 private:
  explicit constexpr DeviceScale(double factor) : factor(factor) {}
  double factor = 1.0;
};

}  // namespace wkechromium
