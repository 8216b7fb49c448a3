// The view's latest image: 4 bytes a pixel, blue-green-red-alpha (premultiplied), rows
// top to bottom. Frames arrive as JPEG while the page moves and as PNG once it has
// settled (or always, for a transparent view), on the reader thread; the dirty flag
// says that a newer image than the last one copied out exists and may be read from
// any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "jpeg_decoder.h"

namespace wkechromium {

// When a frame passed each stage, in milliseconds of the steady clock; 0 where unknown.
// Only measurements read them (wkeChromiumFrameStats).
struct FrameStamps {
  double chromiumMs = 0;  // Chromium's own time stamp of the frame
  double receivedMs = 0;  // its message read from the pipe
  double decodedMs = 0;   // its pixels stored
  double paintedMs = 0;   // first copied out by a paint
};
double SteadyMs();

class FrameBuffer {
 public:
  FrameBuffer() = default;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  ~FrameBuffer() = default;

  // Larger images are refused from their header, before they are decoded.
  static constexpr int kMaxImageSide = 16384;
  static constexpr int64_t kMaxImagePixels = int64_t{24} << 20;

  // Decodes a base64 PNG and makes it the current image. False when it is not one,
  // or not of the expected size (up to the overhang more) when one is given (frames
  // drawn before a resize can arrive after it and must not replace the image of the
  // new size).
  // `keep`: the image is the one the next paint copies, whatever comes after it
  // (the page's own picture of a new layout, which screencast frames queued before it
  // must not replace).
  bool StoreBase64Png(std::string_view base64, int expectedWidth = 0, int expectedHeight = 0, bool keep = false,
                      FrameStamps stamps = {});
  // The same for a base64 JPEG (opaque: alpha 0xFF); its size is read from its header
  // before anything is decoded.
  bool StoreBase64Jpeg(std::string_view base64, int expectedWidth = 0, int expectedHeight = 0, FrameStamps stamps = {});
  // A PNG or a JPEG, told apart by their first bytes.
  bool StoreBase64Image(std::string_view base64, int expectedWidth = 0, int expectedHeight = 0,
                        FrameStamps stamps = {});
  // Whether an image of that size is a picture of a width x height view: the view's
  // size, or up to the allowed overhang larger.
  bool Covers(int imageWidth, int imageHeight, int width, int height) const;
  // `exactImage` false: the pixels approximate the page (a JPEG's).
  void StorePixels(int width, int height, std::vector<uint8_t> bgra, bool exactImage = true, bool keep = false,
                   FrameStamps stamps = {});

  // Copies the image into a width x height area (pitch bytes a row, 0 = width*4).
  // Parts outside the image are filled with `fill` (BGRA as one 32-bit value).
  // When asked to (wkePaint2 is) it takes the image as shown: an image that came
  // while this one waited becomes the image, still dirty, else the dirty flag is
  // cleared. Otherwise (a paint notice) it copies the newest image and changes nothing.
  // An image waits behind another only while that one is fresh (kHoldMs): a paint
  // that comes later shows the newest at once.
  void CopyTo(void* bits, int width, int height, int pitch, uint32_t fill, bool clearDirty = true);

  // Images up to this many pixels wider and higher than the expected size are taken,
  // their overhang not copied out: Chromium's picture of a page at a device scale
  // above 1 can be a pixel larger than the view it is for.
  void AllowOverhang(int pixels) { overhang.store(pixels < 0 ? 0 : pixels); }

  // Waits (bounded) until the newest image is width x height (up to the overhang more)
  // and more than `afterFrames` images have come; false when not by then. The newest
  // becomes the image to paint.
  bool WaitForSize(int width, int height, int boundMs, uint64_t afterFrames = 0);

  bool IsDirty() const { return dirty.load(); }
  void SetDirty(bool value) { dirty.store(value); }
  bool HasImage() const { return frames.load() > 0; }
  // Whether the newest image is exact (a PNG, or pixels given as they are), not a
  // JPEG's approximation.
  bool IsExact() const { return exact.load(); }
  uint64_t FrameCount() const { return frames.load(); }
  // Images copied out by a paint, and images replaced before any paint showed them.
  uint64_t PaintedCount() const { return painted.load(); }
  uint64_t OvertakenCount() const { return overtaken.load(); }
  // The stages of the image the latest paint took.
  FrameStamps LastPainted();
  // The bytes of pixels held: the image to paint, the one waiting, spare ones.
  size_t HeldBytes();

  using Clock = std::chrono::steady_clock;
  static constexpr int kHoldMs = 50;
  void SetClock(std::function<Clock::time_point()> clock) { now = std::move(clock); }

 private:
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    bool exact = true;
    bool shown = true;  // copied out by a paint, or no image at all
    bool kept = false;  // stays the image to paint until a paint copies it
    Clock::time_point arrived;
    FrameStamps stamps;
  };
  void Advance();  // the waiting image becomes the one to paint (under pixelLock)
  void Drop(Image& image);  // under pixelLock; its pixels become the spare
  bool Fresh(const Image& image) const { return now() - image.arrived < std::chrono::milliseconds(kHoldMs); }
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::mutex pixelLock;  // guards current, next, spare
  Image current;         // the image a paint copies
  Image next;            // the newest, when it came before `current` was shown
  std::vector<uint8_t> spare;  // pixels no image holds any more, reused
  std::condition_variable stored;  // notified as an image is stored
  std::atomic<bool> dirty{false};
  std::atomic<bool> exact{true};
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> painted{0};
  std::atomic<uint64_t> overtaken{0};
  FrameStamps lastPainted;  // under pixelLock
  std::atomic<int> overhang{0};
  std::mutex decoderLock;  // guards jpegDecoder
  JpegDecoder jpegDecoder;
};

// Whether base64 text starts like a JPEG ("/9j/" is FF D8 FF).
bool IsBase64Jpeg(std::string_view base64);
std::vector<uint8_t> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

}  // namespace wkechromium
