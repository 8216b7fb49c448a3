// The view's latest image: 4 bytes a pixel, blue-green-red-alpha, rows top to
// bottom. Frames arrive as PNG on the reader thread; the dirty flag says that a newer
// image than the last one copied out exists and may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace wkechromium {

class FrameBuffer {
 public:
  // Decodes a base64 PNG and makes it the current image. False when it is not one,
  // or not of the expected size when one is given (frames drawn before a resize can
  // arrive after it and must not replace the image of the new size).
  bool StoreBase64Png(std::string_view base64, int expectedWidth = 0, int expectedHeight = 0);
  void StorePixels(int width, int height, std::vector<uint8_t> bgra);

  // Copies the image into a width x height area (pitch bytes a row, 0 = width*4).
  // Parts outside the image are filled with `fill` (BGRA as one 32-bit value).
  // Clears the dirty flag when asked to (wkePaint2 does; a paint notice does not).
  void CopyTo(void* bits, int width, int height, int pitch, uint32_t fill, bool clearDirty = true);

  bool IsDirty() const { return dirty.load(); }
  void SetDirty(bool value) { dirty.store(value); }
  bool HasImage() const { return frames.load() > 0; }
  uint64_t FrameCount() const { return frames.load(); }

 private:
  std::mutex pixelLock;  // guards width, height, pixels
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::atomic<bool> dirty{false};
  std::atomic<uint64_t> frames{0};
};

std::vector<uint8_t> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

}  // namespace wkechromium
