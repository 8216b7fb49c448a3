// PNG screenshots with stb_image_write.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "screen_parts.h"

namespace platform {

bool WritePng(const Frame& frame, const std::string& path) {
  // Refuses an empty frame and a pixel vector too short for width times height.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
    return false;
  std::vector<uint8_t> rgba(static_cast<size_t>(frame.width) * frame.height * 4);
  for (size_t i = 0; i < static_cast<size_t>(frame.width) * frame.height; ++i) {
    uint32_t p = frame.pixels[i];
    // Each frame pixel holds alpha in bits 24 to 31 and red, green, blue below it; PNG wants the
    // bytes in R, G, B, A order.
    rgba[i * 4 + 0] = (p >> 16) & 0xFF;
    rgba[i * 4 + 1] = (p >> 8) & 0xFF;
    rgba[i * 4 + 2] = p & 0xFF;
    rgba[i * 4 + 3] = (p >> 24) & 0xFF;
  }
  // The row stride is width times 4 because rgba is tightly packed; a nonzero return from
  // stbi_write_png means the file was written.
  return stbi_write_png(path.c_str(), frame.width, frame.height, 4, rgba.data(), frame.width * 4) != 0;
}

bool SaveScreenshot(const std::string& path) {
  return WritePng(UseScreen().Compose(), path);
}

}  // namespace platform
