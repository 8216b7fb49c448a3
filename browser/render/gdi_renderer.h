// The GDI back-end: the engine writes straight into a DIB section selected into a
// memory DC, and one BitBlt copies it onto the host window. The DIB section is kept
// while the size stays the same and rebuilt lazily by the first dirty Paint after a
// size change.
#pragma once

#include "render/renderer.h"
#include "win/gdi.h"

class GdiRenderer : public Renderer {
 public:
  bool Init(HWND window) override;
  void Release() override;
  void Resize(int width, int height) override;
  void Paint(wkeWebView view) override;

  // The bitmap information CreateBuffer gives CreateDIBSection: 32 bits a pixel,
  // top-down rows, followed by a zeroed 256-entry colour table.
  struct BufferInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  };
  static BufferInfo MakeBufferInfo(int width, int height);

  HBITMAP Bitmap() const { return bitmap; }
  void* Pixels() const { return pixels; }
  HDC MemoryDc() const { return memoryDc; }
  int Width() const { return width; }
  int Height() const { return height; }

 private:
  void CreateBuffer();

  HWND window = nullptr;
  HDC memoryDc = nullptr;
  HBITMAP bitmap = nullptr;
  void* pixels = nullptr;  // null: a new DIB section is due before the next paint
  int width = 0;
  int height = 0;
};
