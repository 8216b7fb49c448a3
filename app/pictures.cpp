// Every picture of the main window is drawn here, deterministically, so the program
// carries no picture files.
#include "app/pictures.h"
#include "ui/form_description.h"
#include "ui/picture_codec.h"

#include <algorithm>
#include <cmath>

namespace {

// The wallpaper's size in pixels; DrawWallpaper uses these both for its loops and as the row
// stride, so the two stay in step.
constexpr int kWallpaperWidth = 2560;
constexpr int kWallpaperHeight = 1600;

// Packs one opaque pixel as 0xAARRGGBB with alpha 255; each channel is clamped to 0..255 first, so
// sums and grain that overshoot never spill into the next channel, e.g. Argb(300, -4, 10) gives
// 0xFFFF000A.
uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
         uint32_t(std::clamp(b, 0, 255));
}

// The pixel count is multiplied in size_t, so a large width times height does not overflow int.
ui::Picture Blank(int width, int height, uint32_t colour) {
  ui::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<size_t>(width) * height, colour);
  return picture;
}

// Fills the half-open rectangle [left, right) by [top, bottom), clipped to the picture, so edges
// outside it are harmless; pixels are overwritten, not blended.
void FillRect(ui::Picture& picture, int left, int top, int right, int bottom, uint32_t colour) {
  for (int y = std::max(0, top); y < std::min(picture.height, bottom); ++y)
    for (int x = std::max(0, left); x < std::min(picture.width, right); ++x)
      picture.pixels[static_cast<size_t>(y) * picture.width + x] = colour;
}

// A rounded rectangle with soft edges.
void FillRounded(ui::Picture& picture, int left, int top, int right, int bottom, int radius, uint32_t colour) {
  for (int y = std::max(0, top); y < std::min(picture.height, bottom); ++y)
    for (int x = std::max(0, left); x < std::min(picture.width, right); ++x) {
      // (cx, cy) is the nearest point of the rectangle shrunk by the radius, and d is the pixel
      // centre's distance past the rounded edge, negative inside; cover = 0.5 - d gives full
      // colour half a pixel inside, half colour on the edge (d = 0) and none half a pixel out.
      float cx = std::clamp<float>(x + 0.5f, left + radius, right - radius);
      float cy = std::clamp<float>(y + 0.5f, top + radius, bottom - radius);
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) - radius;
      float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (cover <= 0) continue;
      uint32_t& p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
      // Blends each channel by cover, rounding to the nearest value; the result is opaque whatever
      // alpha the colour has.
      auto mix = [cover](uint32_t under, uint32_t over) { return uint32_t(over * cover + under * (1 - cover) + 0.5f); };
      p = 0xFF000000u | (mix((p >> 16) & 0xFF, (colour >> 16) & 0xFF) << 16) |
          (mix((p >> 8) & 0xFF, (colour >> 8) & 0xFF) << 8) | mix(p & 0xFF, colour & 0xFF);
    }
}

// A diagonal cross of the given thickness, anti-aliased.
void DrawCross(ui::Picture& picture, int inset, float thickness, uint32_t colour) {
  // a and b bound the square on both axes, taken from the width alone, so the picture is treated
  // as square: d1 is the distance to the diagonal from (a,a) to (b,b), d2 to the other one. With
  // inset 5 on a 21-wide picture, a = 5 and b = 16.
  float a = inset, b = picture.width - inset;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      if (px < a - 1 || px > b + 1 || py < a - 1 || py > b + 1) continue;
      float d1 = std::fabs((px - a) - (py - a)) / std::sqrt(2.0f);
      float d2 = std::fabs((px - a) + (py - a) - (b - a)) / std::sqrt(2.0f);
      // Coverage ramps over one pixel around half the thickness: with 2.2, a centre 0.6 or less
      // from a diagonal is fully covered, one 1.1 away gets 0.5.
      float cover = std::clamp(thickness / 2 + 0.5f - std::min(d1, d2), 0.0f, 1.0f);
      if (cover <= 0) continue;
      uint32_t& p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
      auto mix = [cover](uint32_t under, uint32_t over) { return uint32_t(over * cover + under * (1 - cover) + 0.5f); };
      p = 0xFF000000u | (mix((p >> 16) & 0xFF, (colour >> 16) & 0xFF) << 16) |
          (mix((p >> 8) & 0xFF, (colour >> 8) & 0xFF) << 8) | mix(p & 0xFF, colour & 0xFF);
    }
}

// Deep green at the top left to a fresh green at the bottom right, with soft light
// bands and a fine grain.
ui::Picture DrawWallpaper() {
  ui::Picture picture = Blank(kWallpaperWidth, kWallpaperHeight, 0);
  // A linear congruential generator with a fixed seed, stepped once per pixel in row order, so the
  // grain is the same on every run.
  uint32_t seed = 0x2545F491u;
  for (int y = 0; y < kWallpaperHeight; ++y) {
    float fy = float(y) / kWallpaperHeight;
    for (int x = 0; x < kWallpaperWidth; ++x) {
      float fx = float(x) / kWallpaperWidth;
      // t runs from 0 at the top left towards 1 at the bottom right, weighing the horizontal
      // position more; band is a wavy stripe value in 0..1; glow peaks at 1 near (0.3, 0.25) of
      // the picture.
      float t = (fx * 0.6f + fy * 0.4f);
      float band = 0.5f + 0.5f * std::sin(fx * 9.0f + std::sin(fy * 5.0f) * 2.0f + fy * 3.0f);
      float glow = std::exp(-((fx - 0.3f) * (fx - 0.3f) + (fy - 0.25f) * (fy - 0.25f)) * 6.0f);
      seed = seed * 1664525u + 1013904223u;
      // The generator's top byte taken mod 9, less 4, gives grain from -4 to 4, added equally to
      // all three channels.
      int grain = int((seed >> 24) % 9) - 4;
      // For the top-left pixel: t = 0, band = 0.5, glow = exp(-0.915) ≈ 0.40, so green is int(90 +
      // 17.5 + 24.0) = 131, plus the grain.
      int r = int(10 + 40 * t + 20 * band + 40 * glow) + grain;
      int g = int(90 + 80 * t + 35 * band + 60 * glow) + grain;
      int b = int(40 + 30 * t + 15 * band + 20 * glow) + grain;
      picture.pixels[static_cast<size_t>(y) * kWallpaperWidth + x] = Argb(r, g, b);
    }
  }
  return picture;
}

ui::Picture DrawLogo() {
  // The white ground shows only at the corners outside the orange rounded square; the lighter
  // square inset by 3 leaves a 3-pixel orange rim.
  ui::Picture picture = Blank(32, 32, Argb(255, 255, 255));
  FillRounded(picture, 0, 0, 32, 32, 7, Argb(255, 140, 0));
  FillRounded(picture, 3, 3, 29, 29, 5, Argb(255, 170, 40));
  ui::DrawTextOnPicture(picture, 4, 2, "推", ui::FontSpec{"黑体", 24, ui::FontWeight::Bold}, ui::Colour{255, 255, 255});
  return picture;
}

}  // namespace

const std::vector<uint8_t>& WallpaperJpeg() {
  // A function-local static: the wallpaper is drawn and encoded on the first call only, and every
  // call returns the same vector.
  static const std::vector<uint8_t> bytes = ui::EncodeJpeg(DrawWallpaper(), 88);
  return bytes;
}

const std::vector<uint8_t>& LogoJpeg() {
  static const std::vector<uint8_t> bytes = ui::EncodeJpeg(DrawLogo(), 95);
  return bytes;
}

ui::Picture MinimisePicture(bool mouseOver) {
  // The bar is a white 11-by-3 strip, columns 5 to 15, rows 13 to 15.
  ui::Picture picture = Blank(21, 21, mouseOver ? Argb(64, 160, 255) : Argb(0, 102, 204));
  FillRect(picture, 5, 13, 16, 16, Argb(255, 255, 255));
  return picture;
}

ui::Picture ClosePicture(bool mouseOver) {
  ui::Picture picture = Blank(21, 21, mouseOver ? Argb(220, 30, 30) : Argb(255, 255, 255));
  // Only the normal state gets the one-pixel grey frame; under the mouse the red reaches the
  // edges.
  if (!mouseOver) {
    FillRect(picture, 0, 0, 21, 1, Argb(200, 200, 200));
    FillRect(picture, 0, 20, 21, 21, Argb(200, 200, 200));
    FillRect(picture, 0, 0, 1, 21, Argb(200, 200, 200));
    FillRect(picture, 20, 0, 21, 21, Argb(200, 200, 200));
  }
  DrawCross(picture, 5, 2.2f, mouseOver ? Argb(255, 255, 255) : Argb(220, 30, 30));
  return picture;
}

ui::Picture SupportBanner(BannerState state) {
  // Any state other than Normal and MouseOver, that is Pressed, gets the grey ground; only
  // MouseOver gets white text.
  uint32_t background = state == BannerState::Normal      ? Argb(255, 255, 255)
                        : state == BannerState::MouseOver ? Argb(48, 52, 60)
                                                          : Argb(200, 200, 200);
  ui::Colour text = state == BannerState::MouseOver ? ui::Colour{255, 255, 255} : ui::Colour{40, 40, 40};
  ui::Picture picture = Blank(432, 35, background);
  FillRect(picture, 0, 0, 432, 1, Argb(170, 170, 170));
  FillRect(picture, 0, 34, 432, 35, Argb(170, 170, 170));
  FillRect(picture, 0, 0, 1, 35, Argb(170, 170, 170));
  FillRect(picture, 431, 0, 432, 35, Argb(170, 170, 170));
  // A round speech mark as the service's sign.
  FillRounded(picture, 8, 6, 31, 29, 11, Argb(18, 150, 219));
  ui::DrawTextOnPicture(picture, 13, 8, "Q", ui::FontSpec{"黑体", 16, ui::FontWeight::Bold}, ui::Colour{255, 255, 255});
  ui::DrawTextOnPicture(picture, 40, 9, "客服服务时间：每天 9:00 - 22:00",
                        ui::FontSpec{"黑体", 14, ui::FontWeight::Regular}, text);
  // The online badge.
  FillRounded(picture, 318, 6, 424, 29, 6, Argb(46, 160, 67));
  ui::DrawTextOnPicture(picture, 328, 9, "QQ在线客服", ui::FontSpec{"黑体", 14, ui::FontWeight::Bold},
                        ui::Colour{255, 255, 255});
  return picture;
}
