// The screencast's JPEG frames decoded into blue-green-red-alpha pixels. Linux decodes
// with libjpeg-turbo (posix/jpeg_decoder.cpp); no TurboJPEG is packaged for
// mingw-w64, so Windows decodes with stb_image (win32/jpeg_decoder.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace wkechromium {

class JpegDecoder {
 public:
  JpegDecoder() = default;
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // The size its header gives; false when it is no JPEG.
  bool ReadSize(const std::vector<uint8_t>& jpeg, int* width, int* height);
  // Decodes an image of that size into bgra (made width * height * 4 bytes, alpha
  // opaque). A damaged image, warnings included, is a failure: no half frame.
  bool Decode(const std::vector<uint8_t>& jpeg, int width, int height, std::vector<uint8_t>* bgra);

 private:
  void* decoder_ = nullptr;  // the library's decoder, made on first use
};

}  // namespace wkechromium
