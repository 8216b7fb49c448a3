#include "render/gdi_renderer.h"

#include "engine_binding.h"
#include "win/user.h"

bool GdiRenderer::Init(HWND hostWindow) {
  window = hostWindow;
  memoryDc = CreateCompatibleDC(nullptr);
  if (memoryDc == nullptr) return false;
  RECT client{};
  GetClientRect(window, &client);
  Resize(client.right, client.bottom);
  return true;
}

void GdiRenderer::Resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return;
  width = newWidth;
  height = newHeight;
  pixels = nullptr;
}

void GdiRenderer::Paint(wkeWebView view) {
  if (!Engine().wkeIsDirty(view)) return;
  if (pixels == nullptr) CreateBuffer();
  if (pixels == nullptr) return;
  Engine().wkePaint2(view, pixels, 0);
  HDC dc = GetDC(window);
  BitBlt(dc, 0, 0, width, height, memoryDc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
}

GdiRenderer::BufferInfo GdiRenderer::MakeBufferInfo(int bufferWidth, int bufferHeight) {
  BufferInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = bufferWidth;
  info.header.biHeight = -bufferHeight;
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  info.header.biCompression = BI_RGB;
  info.header.biSizeImage =
      static_cast<DWORD>((((static_cast<uint32_t>(bufferWidth) * 32 + 31) >> 5) << 2) * static_cast<uint32_t>(bufferHeight));
  return info;
}

void GdiRenderer::CreateBuffer() {
  BufferInfo info = MakeBufferInfo(width, height);
  HBITMAP made = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels,
                                  nullptr, 0);
  if (made == nullptr) {
    pixels = nullptr;
    return;
  }
  SelectObject(memoryDc, made);
  if (bitmap != nullptr) DeleteObject(bitmap);  // no longer selected
  bitmap = made;
}

void GdiRenderer::Release() {
  if (bitmap != nullptr) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (memoryDc != nullptr) {
    DeleteDC(memoryDc);
    memoryDc = nullptr;
  }
}
