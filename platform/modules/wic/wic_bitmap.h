// An in-memory imaging bitmap: 32-bit premultiplied BGRA in a DIB section, locked
// for direct access, shareable without a copy as a snapshot (common/shared_pixels.h).
#pragma once

#include "common/dib_surface.h"
#include "common/ref_count.h"
#include "common/shared_pixels.h"
#include "win/wincodec.h"

namespace platform {

// One block of pixels, shared by the bitmap and the snapshots taken of it.
class PixelBlock final : public ISharedPixels {
 public:
  static PixelBlock* Create(int width, int height);  // null when out of memory

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
  GRAPHICS_OBJECT_REFERENCES
  void WINAPI Describe(SharedPixelsInfo* info) override;

  bool Shared() const { return refs.Count() > 1; }
  DibSurface& Surface() { return surface; }

 private:
  PixelBlock() : refs("ISharedPixels") {}
  RefCount refs;
  DibSurface surface;
};

class WicBitmap final : public IWICBitmap, public IWICBitmapSnapshot {
 public:
  static WicBitmap* Create(int width, int height);  // null when out of memory

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
  GRAPHICS_OBJECT_REFERENCES
  HRESULT WINAPI Lock(const WICRect* rect, DWORD flags, IWICBitmapLock** lock) override;
  HRESULT WINAPI TakeSnapshot(ISharedPixels** pixels) override;

  // Called by a lock when it is released.
  void Unlock(bool write);

 private:
  WicBitmap() : refs("IWICBitmap") {}
  ~WicBitmap();

  RefCount refs;
  PixelBlock* block = nullptr;
  int width = 0;
  int height = 0;
  int readLocks = 0;
  bool writeLocked = false;
};

}  // namespace platform
