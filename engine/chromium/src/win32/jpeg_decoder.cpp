#include "../jpeg_decoder.h"

#include <stb/stb_image.h>  // the implementation is frame_buffer.cpp's

namespace wkechromium {

JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::ReadSize(const std::vector<uint8_t>& jpeg, int* width, int* height) {
  int channels = 0;
  return stbi_info_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), width, height, &channels) != 0;
}

bool JpegDecoder::Decode(const std::vector<uint8_t>& jpeg, int width, int height, std::vector<uint8_t>* bgra) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, &channels, 4);
  if (!rgba) return false;
  bool whole = w == width && h == height;
  if (whole) {
    bgra->resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bgra->size(); i += 4) {
      (*bgra)[i] = rgba[i + 2];
      (*bgra)[i + 1] = rgba[i + 1];
      (*bgra)[i + 2] = rgba[i];
      (*bgra)[i + 3] = 0xFF;
    }
  }
  stbi_image_free(rgba);
  return whole;
}

}  // namespace wkechromium
