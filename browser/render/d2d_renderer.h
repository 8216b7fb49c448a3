// The Direct2D back-end: the engine paints into the memory of an imaging-component
// (WIC) bitmap, which is drawn onto the host window through a Direct2D render
// target bound to the window. The WIC bitmap lives across frames and is remade only
// after a size change or a failed frame; a Direct2D bitmap is made from it for each
// frame and released at once.
#pragma once

#include "render/com_ref.h"
#include "render/renderer.h"
#include "win/d2d1.h"
#include "win/wincodec.h"

class D2DRenderer : public Renderer {
 public:
  bool Init(HWND window) override;
  void Release() override;
  void Resize(int width, int height) override;
  void Paint(wkeWebView view) override;

  // For tests: what the renderer holds now.
  IWICBitmap* WicBitmap() const { return wicBitmap.Get(); }
  ID2D1HwndRenderTarget* RenderTarget() const { return renderTarget.Get(); }
  const void* Pixels() const { return pixels; }

 private:
  // Loads "D2d1.dll" and makes the factory: 0 on success, 1 without the library, 2
  // without its export, else the factory function's result.
  HRESULT CreateDirect2DFactory();
  bool CreateWicBitmap();

  HWND window = nullptr;
  ComRef<ID2D1Factory> direct2DFactory;
  ComRef<IWICImagingFactory> wicFactory;
  ComRef<IWICBitmap> wicBitmap;
  ComRef<ID2D1HwndRenderTarget> renderTarget;
  BYTE* pixels = nullptr;  // null: the WIC bitmap is remade before the next paint
  UINT bufferSize = 0;
  int width = 0;
  int height = 0;
};
