// How the imaging module hands bitmap memory to the Direct2D module without a copy:
// private interfaces of these two modules, not part of the documented ones.
//
// A snapshot is a reference to the bitmap's current pixel block. The block is never
// written while a snapshot holds it: a later write lock on the bitmap moves the
// bitmap to a fresh copy first, so a snapshot keeps the pixels it was taken with.
#pragma once

#include <cstdint>

#include "win/com_server.h"
#include "win/gdi.h"

namespace platform {

struct SharedPixelsInfo {
  const uint32_t* pixels;  // premultiplied BGRA, rows top to bottom
  int width;
  int height;
  int strideBytes;
  HDC dc;  // a memory DC with the block selected, for BitBlt
};

struct ISharedPixels : IUnknown {
  virtual void WINAPI Describe(SharedPixelsInfo* info) = 0;
};

struct IWICBitmapSnapshot : IUnknown {
  // Fails with WINCODEC_ERR_ALREADYLOCKED while the bitmap is locked for writing.
  virtual HRESULT WINAPI TakeSnapshot(ISharedPixels** pixels) = 0;
};

constexpr IID IID_IWICBitmapSnapshot = {0x5B0C4E6A, 0x3D1F, 0x4C2B, {0x9A, 0x61, 0x27, 0xE8, 0x40, 0x1D, 0xB3, 0x52}};

}  // namespace platform
