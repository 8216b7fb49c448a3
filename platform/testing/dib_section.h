// 32-bit DIB sections for tests that draw into memory or read pixels back: the header,
// a section selected into its own memory DC, and a copy of a DC's pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "win/windows.h"

namespace platform::testing {

// A 32-bit BI_RGB header; a negative height is a top-down section.
BITMAPINFO DibInfo(LONG width, LONG height);

// A 32-bit section selected into a memory DC of its own (compatible with like, or with
// the screen); both go at the end. The height is as in the header: negative for rows
// from the top in memory. Pixels are 0xAARRGGBB, in memory order.
class DibSection {
 public:
  DibSection(int width, int height, HDC like = nullptr);
  ~DibSection();
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  bool Valid() const { return bits_ != nullptr; }
  HDC Dc() const { return dc_; }
  HBITMAP Bitmap() const { return bitmap_; }
  uint32_t* Pixels() const { return bits_; }
  uint32_t& At(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x]; }
  // A copy of all pixels (GdiFlush first, so drawing through the DC has landed).
  std::vector<uint32_t> Copy() const;

 private:
  int width_;
  int rows_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// width x height pixels of source from (x, y), rows from the top, copied through a DIB
// section (empty when one cannot be made).
std::vector<uint32_t> PixelsOf(HDC source, int x, int y, int width, int height);

// A window's client pixels from its top-left corner, read through its DC.
std::vector<uint32_t> WindowPixels(HWND window, int width, int height);

}  // namespace platform::testing
