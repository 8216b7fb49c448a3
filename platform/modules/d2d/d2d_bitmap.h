// A Direct2D bitmap made from an imaging bitmap: a snapshot of its pixels, bound to
// the render target that made it.
#pragma once

#include "common/ref_count.h"
#include "common/shared_pixels.h"
#include "win/d2d1.h"

namespace platform {

class D2dBitmap final : public ID2D1Bitmap {
 public:
  D2dBitmap(const void* owner, ISharedPixels* pixels) : refs("ID2D1Bitmap"), owner(owner), pixels(pixels) {
    pixels->Describe(&info);
  }

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ID2D1Bitmap) {
      *object = static_cast<ID2D1Bitmap*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  GRAPHICS_OBJECT_REFERENCES

  const void* Owner() const { return owner; }
  const SharedPixelsInfo& Info() const { return info; }
  ISharedPixels* Pixels() const { return pixels; }

 private:
  ~D2dBitmap() {
    GraphicsJournalPause pause;
    pixels->Release();
    pixels = nullptr;
  }

  RefCount refs;
  const void* owner;
  ISharedPixels* pixels;
  SharedPixelsInfo info{};
};

}  // namespace platform
