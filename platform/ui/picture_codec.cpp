// Pictures in and out: stb_image decodes JPEG and PNG, stb_image_write encodes JPEG,
// and program text is drawn onto pictures with the toolkit's fonts.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <algorithm>

#include "services/text_codec.h"
#include "text_renderer.h"
#include "ui/form_description.h"
#include "ui/picture_codec.h"

namespace ui {

Picture DecodePicture(const std::vector<uint8_t>& bytes) {
  Picture picture;
  if (bytes.empty()) return picture;
  int width = 0, height = 0, channels = 0;
  // Asking for 4 channels makes stb_image return RGBA whatever the source has. A null result
  // leaves an empty 0x0 picture.
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (!rgba) return picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const stbi_uc* p = rgba + i * 4;
    // Packs alpha, red, green, blue from high byte to low. RGBA bytes (10,20,30,255) become
    // 0xFF0A141E.
    picture.pixels[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  stbi_image_free(rgba);
  return picture;
}

std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality) {
  std::vector<uint8_t> out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  // Pixels missing from a short pixels vector leave their zero-initialised RGB bytes black. The
  // loop guard ignores any pixels beyond width*height.
  std::vector<uint8_t> rgb(static_cast<size_t>(picture.width) * picture.height * 3);
  for (size_t i = 0; i < picture.pixels.size() && i * 3 < rgb.size(); ++i) {
    uint32_t p = picture.pixels[i];
    // Alpha is dropped because the JPEG is written with 3 channels.
    rgb[i * 3 + 0] = (p >> 16) & 0xFF;
    rgb[i * 3 + 1] = (p >> 8) & 0xFF;
    rgb[i * 3 + 2] = p & 0xFF;
  }
  // The stb writer hands over the output in pieces, and each one is appended to out through the
  // context pointer.
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  // Quality is clamped, so 0 becomes 1 and 150 becomes 100.
  stbi_write_jpg_to_func(append, &out, picture.width, picture.height, 3, rgb.data(), std::clamp(quality, 1, 100));
  return out;
}

void DrawTextOnPicture(Picture& picture, int left, int top, const std::string& text, const FontSpec& font,
                       Colour colour) {
  RenderText(services::GbkToUtf16(text), font, left, top, [&](int x, int y, int coverage) {
    // Glyph pixels outside the picture are clipped one by one.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    uint32_t& pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
    auto mix = [coverage](uint32_t under, uint32_t over) {
      // Blends by coverage with rounding to nearest. Coverage 255 gives exactly the text colour, 0
      // keeps the pixel, and under 0, over 255 at coverage 128 gives (32640+127)/255 = 128.
      return (over * coverage + under * (255 - coverage) + 127) / 255;
    };
    uint32_t r = mix((pixel >> 16) & 0xFF, colour.r);
    uint32_t g = mix((pixel >> 8) & 0xFF, colour.g);
    uint32_t b = mix(pixel & 0xFF, colour.b);
    // Alpha becomes the larger of the old alpha and the coverage, so text makes transparent pixels
    // at least as opaque as its ink.
    uint32_t a = std::max<uint32_t>(pixel >> 24, static_cast<uint32_t>(coverage));
    pixel = (a << 24) | (r << 16) | (g << 8) | b;
  });
}

}  // namespace ui
