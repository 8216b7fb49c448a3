/*
 * Builds a 32-bit top-down DIB section and selects it into a memory DC. The DC, bitmap and pixel
 * pointer are kept together, so pixels can be written directly and shown with one BitBlt. Create
 * tears down any earlier surface first. Destroy selects the original bitmap back before deleting
 * the DC and bitmap. ShowDcInWindow also serves callers that hold their own DC.
 */
#include "common/dib_surface.h"

#include <cstring>

namespace platform {

bool DibSurface::Create(int width, int height) {
  Destroy();
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // Negative height makes row 0 the top one, so Row(y) addresses window row y.
  info.bmiHeader.biHeight = -height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * 4 * static_cast<DWORD>(height);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bitmap);
    return false;
  }
  // The DC's original object is kept so Destroy can select it back before DeleteDC.
  previous_ = SelectObject(dc, bitmap);
  dc_ = dc;
  bitmap_ = bitmap;
  pixels_ = static_cast<uint32_t*>(bits);
  width_ = width;
  height_ = height;
  // Zeroed so a new surface starts as transparent black.
  memset(pixels_, 0, static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
  return true;
}

void DibSurface::Destroy() {
  if (dc_) {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    DeleteDC(dc_);
    dc_ = nullptr;
  }
  if (bitmap_) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  previous_ = nullptr;
  pixels_ = nullptr;
  width_ = 0;
  height_ = 0;
}

bool DibSurface::ShowIn(HWND window, int width, int height) const {
  return dc_ && ShowDcInWindow(dc_, window, width, height);
}

bool ShowDcInWindow(HDC source, HWND window, int width, int height) {
  HDC windowDc = GetDC(window);
  if (!windowDc) return false;
  BitBlt(windowDc, 0, 0, width, height, source, 0, 0, SRCCOPY);
  ReleaseDC(window, windowDc);
  return true;
}

}  // namespace platform
