// Canvas drawing and its transfer to a window through a DIB section.
#include "canvas.h"

#include <algorithm>
#include <cstring>

#include "ui/form_description.h"
#include "win/gdi.h"

namespace ui {

uint32_t Pack(Colour colour) {
  return 0xFF000000u | (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
}

Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * height_, 0xFFFFFFFFu) {}

void Canvas::Fill(const RECT& area, Colour colour) {
  uint32_t value = Pack(colour);
  int left = std::max<int>(0, area.left), right = std::min<int>(width_, area.right);
  int top = std::max<int>(0, area.top), bottom = std::min<int>(height_, area.bottom);
  for (int y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + std::max(left, right), value);
}

void Canvas::Frame(const RECT& area, Colour colour) {
  Fill(RECT{area.left, area.top, area.right, area.top + 1}, colour);
  Fill(RECT{area.left, area.bottom - 1, area.right, area.bottom}, colour);
  Fill(RECT{area.left, area.top, area.left + 1, area.bottom}, colour);
  Fill(RECT{area.right - 1, area.top, area.right, area.bottom}, colour);
}

void Canvas::Blend(int x, int y, Colour colour, int coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  uint32_t& pixel = Row(y)[x];
  if (coverage >= 255) {
    pixel = Pack(colour);
    return;
  }
  auto mix = [coverage](uint32_t under, uint32_t over) { return (over * coverage + under * (255 - coverage) + 127) / 255; };
  uint32_t r = mix((pixel >> 16) & 0xFF, colour.r);
  uint32_t g = mix((pixel >> 8) & 0xFF, colour.g);
  uint32_t b = mix(pixel & 0xFF, colour.b);
  pixel = 0xFF000000u | (r << 16) | (g << 8) | b;
}

void Canvas::DrawPicture(const Picture& picture, const RECT& area) {
  int width = area.right - area.left, height = area.bottom - area.top;
  if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return;
  const Picture scaled = (picture.width == width && picture.height == height) ? picture
                                                                             : ScalePicture(picture, width, height);
  for (int y = 0; y < height; ++y) {
    int cy = area.top + y;
    if (cy < 0 || cy >= height_) continue;
    for (int x = 0; x < width; ++x) {
      int cx = area.left + x;
      if (cx < 0 || cx >= width_) continue;
      uint32_t p = scaled.pixels[static_cast<size_t>(y) * width + x];
      uint32_t alpha = p >> 24;
      if (alpha == 255)
        Row(cy)[cx] = p;
      else
        Blend(cx, cy, Colour{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)}, static_cast<int>(alpha));
    }
  }
}

void Canvas::DrawPictureAt(const Picture& picture, int sourceX, int sourceY) {
  for (int y = 0; y < height_; ++y) {
    int py = sourceY + y;
    if (py < 0 || py >= picture.height) continue;
    const uint32_t* source = picture.pixels.data() + static_cast<size_t>(py) * picture.width;
    for (int x = 0; x < width_; ++x) {
      int px = sourceX + x;
      if (px >= 0 && px < picture.width) Row(y)[x] = source[px] | 0xFF000000u;
    }
  }
}

void Canvas::Present(HDC dc) const {
  if (!dc || width_ == 0 || height_ == 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory && bitmap && bits) {
    std::memcpy(bits, pixels_.data(), pixels_.size() * sizeof(uint32_t));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, width_, height_, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
}

Picture ScalePicture(const Picture& picture, int width, int height) {
  Picture out;
  out.width = std::max(0, width);
  out.height = std::max(0, height);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  if (picture.width <= 0 || picture.height <= 0) return out;
  for (int y = 0; y < out.height; ++y) {
    int y0 = y * picture.height / out.height;
    int y1 = std::max(y0 + 1, (y + 1) * picture.height / out.height);
    for (int x = 0; x < out.width; ++x) {
      int x0 = x * picture.width / out.width;
      int x1 = std::max(x0 + 1, (x + 1) * picture.width / out.width);
      uint32_t sum[4] = {0, 0, 0, 0};
      uint32_t count = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          uint32_t p = picture.pixels[static_cast<size_t>(sy) * picture.width + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (c * 8)) & 0xFF;
          ++count;
        }
      uint32_t value = 0;
      for (int c = 0; c < 4; ++c) value |= ((sum[c] + count / 2) / count) << (c * 8);
      out.pixels[static_cast<size_t>(y) * out.width + x] = value;
    }
  }
  return out;
}

}  // namespace ui
