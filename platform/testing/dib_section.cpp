#include "dib_section.h"

namespace platform::testing {

BITMAPINFO DibInfo(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

DibSection::DibSection(int width, int height, HDC like) : width_(width), rows_(height < 0 ? -height : height) {
  BITMAPINFO info = DibInfo(width, height);
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(like);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dc_ || !bitmap_ || !bits) return;
  previous_ = SelectObject(dc_, bitmap_);
  bits_ = static_cast<uint32_t*>(bits);
}

DibSection::~DibSection() {
  if (previous_) SelectObject(dc_, previous_);
  if (bitmap_) DeleteObject(bitmap_);
  if (dc_) DeleteDC(dc_);
}

std::vector<uint32_t> DibSection::Copy() const {
  if (!bits_) return {};
  GdiFlush();
  return std::vector<uint32_t>(bits_, bits_ + static_cast<size_t>(width_) * rows_);
}

std::vector<uint32_t> PixelsOf(HDC source, int x, int y, int width, int height) {
  DibSection copy(width, -height);
  if (!copy.Valid()) return {};
  BitBlt(copy.Dc(), 0, 0, width, height, source, x, y, SRCCOPY);
  return copy.Copy();
}

std::vector<uint32_t> WindowPixels(HWND window, int width, int height) {
  HDC windowDc = GetDC(window);
  std::vector<uint32_t> pixels = PixelsOf(windowDc, 0, 0, width, height);
  ReleaseDC(window, windowDc);
  return pixels;
}

}  // namespace platform::testing
