/*
 * Implements the in-memory imaging bitmap. WicBitmap owns one reference to a PixelBlock, whose DIB
 * surface holds the pixels, and hands out WicBitmapLock objects that point straight into that
 * memory. Each lock holds a reference to its bitmap and, when destroyed, calls Unlock to clear the
 * read count or write flag it took. TakeSnapshot gives out another reference to the current block
 * instead of a copy; a later write lock that finds the block shared copies it first, so the
 * snapshot keeps the pixels it was taken with. Read locks may overlap, a write lock excludes every
 * other lock, and a snapshot is refused while a write lock is out.
 */
#include "wic/wic_bitmap.h"

#include <cstring>

namespace platform {
namespace {

class WicBitmapLock final : public IWICBitmapLock {
 public:
  // The bitmap reference taken here keeps the pixels behind data alive for as long as the lock
  // exists.
  WicBitmapLock(WicBitmap* bitmap, BYTE* data, UINT size, UINT stride, bool write)
      : refs("IWICBitmapLock"), bitmap(bitmap), data(data), size(size), stride(stride), write(write) {
    bitmap->AddRef();
  }

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IWICBitmapLock) {
      *object = static_cast<IWICBitmapLock*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  GRAPHICS_OBJECT_REFERENCES

  HRESULT WINAPI GetStride(UINT* result) override {
    if (!result) return E_INVALIDARG;
    *result = stride;
    return S_OK;
  }

  // Gives the pointer to the locked area's first pixel and the byte count from there to the end of
  // its last pixel, as computed in Lock.
  HRESULT WINAPI GetDataPointer(UINT* bufferSize, BYTE** result) override {
    RecordGraphicsCall("IWICBitmapLock.GetDataPointer()");
    if (!bufferSize || !result) return E_INVALIDARG;
    *bufferSize = size;
    *result = data;
    return S_OK;
  }

 private:
  // Runs when the last reference goes; the bitmap is unlocked before its reference is dropped,
  // because that release may destroy the bitmap.
  ~WicBitmapLock() {
    bitmap->Unlock(write);
    bitmap->ReleaseQuietly();
    bitmap = nullptr;
  }

  RefCount refs;
  WicBitmap* bitmap;
  BYTE* data;
  UINT size;
  UINT stride;
  bool write;
};

}  // namespace

// A surface that cannot be allocated makes the whole block fail; the half-made block is released
// through its count rather than returned.
PixelBlock* PixelBlock::Create(int width, int height) {
  auto* block = new PixelBlock;
  if (!block->surface.Create(width, height)) {
    block->ReleaseQuietly();
    return nullptr;
  }
  return block;
}

HRESULT WINAPI PixelBlock::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return E_NOINTERFACE;  // reached only through the private snapshot path
}

void WINAPI PixelBlock::Describe(SharedPixelsInfo* info) {
  info->pixels = surface.Pixels();
  info->width = surface.Width();
  info->height = surface.Height();
  info->strideBytes = surface.StrideBytes();
  info->dc = surface.Dc();
}

WicBitmap* WicBitmap::Create(int width, int height) {
  PixelBlock* block = PixelBlock::Create(width, height);
  if (!block) return nullptr;
  auto* bitmap = new WicBitmap;
  bitmap->block = block;
  bitmap->width = width;
  bitmap->height = height;
  return bitmap;
}

WicBitmap::~WicBitmap() {
  if (block) {
    block->ReleaseQuietly();
    block = nullptr;
  }
}

HRESULT WINAPI WicBitmap::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IWICBitmapSource || iid == IID_IWICBitmap) {
    *object = static_cast<IWICBitmap*>(this);
  } else if (iid == IID_IWICBitmapSnapshot) {
    *object = static_cast<IWICBitmapSnapshot*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT WINAPI WicBitmap::Lock(const WICRect* rect, DWORD flags, IWICBitmapLock** lock) {
  // A null rectangle locks the whole bitmap.
  WICRect area = rect ? *rect : WICRect{0, 0, width, height};
  RecordGraphicsCall("IWICBitmap.Lock(%d,%d,%d,%d,%u)", area.X, area.Y, area.Width, area.Height, flags);
  if (!lock) return E_INVALIDARG;
  *lock = nullptr;
  if ((flags & (WICBitmapLockRead | WICBitmapLockWrite)) == 0) return E_INVALIDARG;
  // The bound is tested as X > width - Width instead of X + Width > width so no sum can overflow:
  // with width 100, X 60 and Width 50, 60 > 50 refuses it.
  if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 || area.X > width - area.Width ||
      area.Y > height - area.Height)
    return E_INVALIDARG;
  bool write = (flags & WICBitmapLockWrite) != 0;
  // Readers exclude a writer, and a writer excludes every other lock.
  if (writeLocked || (write && readLocks > 0)) return WINCODEC_ERR_ALREADYLOCKED;

  if (write && block->Shared()) {
    // A snapshot still holds the current block: write into a copy of it instead.
    PixelBlock* copy = PixelBlock::Create(width, height);
    if (!copy) return E_OUTOFMEMORY;
    // The whole block is copied, stride times height bytes, not just the locked area, because the
    // copy replaces the block for all later locks as well.
    memcpy(copy->Surface().Pixels(), block->Surface().Pixels(),
           static_cast<size_t>(block->Surface().StrideBytes()) * height);
    // Only this bitmap's reference is dropped; the snapshots keep the old block alive.
    block->ReleaseQuietly();
    block = copy;
  }

  const UINT stride = static_cast<UINT>(block->Surface().StrideBytes());
  BYTE* first = reinterpret_cast<BYTE*>(block->Surface().Row(area.Y) + area.X);
  // Full strides for every row but the last, then Width times 4 bytes: with stride 400, a 10 by 3
  // area gives 400 * 2 + 40 = 840 bytes.
  UINT size = stride * static_cast<UINT>(area.Height - 1) + static_cast<UINT>(area.Width) * 4;
  if (write)
    writeLocked = true;
  else
    ++readLocks;
  *lock = new WicBitmapLock(this, first, size, stride, write);
  return S_OK;
}

// Clears the write flag or drops one reader; the read count never goes below zero.
void WicBitmap::Unlock(bool write) {
  if (write)
    writeLocked = false;
  else if (readLocks > 0)
    --readLocks;
}

HRESULT WINAPI WicBitmap::TakeSnapshot(ISharedPixels** pixels) {
  if (!pixels) return E_INVALIDARG;
  *pixels = nullptr;
  // Refused while a writer may still be changing the block.
  if (writeLocked) return WINCODEC_ERR_ALREADYLOCKED;
  // This extra reference is what makes Shared() true, so the next write lock copies the block
  // before changing it.
  block->AddRef();
  *pixels = block;
  return S_OK;
}

}  // namespace platform
