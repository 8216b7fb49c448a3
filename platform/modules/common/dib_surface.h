// A 32-bit top-down pixel surface held in a DIB section selected into a memory DC,
// so that one BitBlt shows it in a window. Used for back buffers and bitmap memory.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/user.h"

namespace platform {

class DibSurface {
 public:
  DibSurface() = default;
  ~DibSurface() { Destroy(); }
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;

  // Makes a zero-filled surface; false when the platform refuses.
  bool Create(int width, int height);
  void Destroy();
  bool Valid() const { return pixels_ != nullptr; }

  uint32_t* Pixels() const { return pixels_; }
  uint32_t* Row(int y) const { return pixels_ + static_cast<size_t>(y) * width_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int StrideBytes() const { return width_ * 4; }
  HDC Dc() const { return dc_; }

  // Copies width x height pixels from the top-left corner onto the window's client
  // area; false when the window gives no DC.
  bool ShowIn(HWND window, int width, int height) const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// Copies the surface's top-left width x height pixels from dc onto the window.
bool ShowDcInWindow(HDC source, HWND window, int width, int height);

}  // namespace platform
