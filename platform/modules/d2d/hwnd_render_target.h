// A Direct2D render target bound to a window, drawn in software. Its back buffer is
// a DIB section; EndDraw shows the frame in the window with one BitBlt.
//
// Without D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS the back buffer's contents are
// undefined after EndDraw; here they read as transparent black. A frame whose first
// operation covers the whole target with a bitmap of the target's size at full
// opacity is that bitmap exactly, so it is shown straight from the bitmap's memory.
#pragma once

#include "common/dib_surface.h"
#include "common/ref_count.h"
#include "d2d/d2d_bitmap.h"
#include "win/d2d1.h"

namespace platform {

class HwndRenderTarget final : public ID2D1HwndRenderTarget {
 public:
  HwndRenderTarget(HWND window, D2D1_SIZE_U pixelSize, DWORD presentOptions);

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
  GRAPHICS_OBJECT_REFERENCES
  HRESULT WINAPI CreateBitmapFromWicBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES* properties,
                                           ID2D1Bitmap** bitmap) override;
  void WINAPI BeginDraw() override;
  void WINAPI DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, float opacity,
                         DWORD interpolationMode, const D2D1_RECT_F* source) override;
  HRESULT WINAPI EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) override;
  HRESULT WINAPI Resize(const D2D1_SIZE_U* pixelSize) override;

 private:
  ~HwndRenderTarget();

  void Fail(HRESULT error);
  // Makes the back buffer hold the frame so far (pending bitmap or transparent black).
  bool Materialise();
  void DropPendingFrame();
  void Blend(const D2dBitmap& bitmap, const D2D1_RECT_F& destination, float opacity, const D2D1_RECT_F& source);

  RefCount refs;
  HWND window;
  D2D1_SIZE_U size;
  DWORD presentOptions;
  DibSurface backBuffer;
  bool backBufferBlank = true;       // contents read as transparent black
  ISharedPixels* pendingFrame = nullptr;  // the whole frame is this bitmap's pixels
  bool drawing = false;
  HRESULT firstError = S_OK;
};

}  // namespace platform
