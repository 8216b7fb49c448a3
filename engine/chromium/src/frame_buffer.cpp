#include "frame_buffer.h"

#include <chrono>
#include <cstring>
#include <string>

// stb_image decodes the stills (PNG), and the screencast's JPEG frames where no
// TurboJPEG is at hand (win32/jpeg_decoder.cpp).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace wkechromium {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// No view is wider or taller: a header that says more is no frame of ours.
constexpr int kMaxSide = FrameBuffer::kMaxImageSide;

// Every chunk of a PNG lies within the data: length (4 bytes, big-endian), type (4),
// that many bytes, CRC (4). stb_image skips chunks it does not know by their stated
// length without checking it against the end of the data, and a length past the end
// makes its read position run off the buffer (on 32 bits it wraps around and reads
// elsewhere): such an image is refused before it gets there.
bool ChunksWithinData(const std::vector<uint8_t>& png) {
  constexpr size_t kSignatureBytes = 8;
  constexpr size_t kChunkFrameBytes = 12;
  size_t at = kSignatureBytes;
  if (png.size() < at) return false;
  while (png.size() - at >= kChunkFrameBytes) {
    size_t length = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) | (size_t{png[at + 2]} << 8) | png[at + 3];
    if (length > png.size() - at - kChunkFrameBytes) return false;
    bool end = std::memcmp(&png[at + 4], "IEND", 4) == 0;
    at += kChunkFrameBytes + length;
    if (end) return true;
  }
  return false;  // no end chunk: stb_image would read on past the data looking for it
}

// The value of each base64 character, 0xFF for any other byte.
struct SextetTable {
  uint8_t value[256];
  constexpr SextetTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = 0xFF;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr SextetTable kSextets;

// c * a / 255, rounded.
uint8_t Premultiply(unsigned c, unsigned a) {
  unsigned t = c * a + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

}  // namespace

std::vector<uint8_t> DecodeBase64(std::string_view text) {
  // Frames are this text: a table and one pass, characters outside the alphabet
  // (padding, line breaks) skipped.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t n = 0;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const uint8_t v = kSextets.value[static_cast<uint8_t>(c)];
    if (v == 0xFF) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<uint8_t>((acc >> bits) & 0xFF);
    }
  }
  out.resize(n);
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool IsBase64Jpeg(std::string_view base64) { return base64.substr(0, 4) == "/9j/"; }

double SteadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool FrameBuffer::StoreBase64Image(std::string_view base64, int expectedWidth, int expectedHeight,
                                   FrameStamps stamps) {
  return IsBase64Jpeg(base64) ? StoreBase64Jpeg(base64, expectedWidth, expectedHeight, stamps)
                              : StoreBase64Png(base64, expectedWidth, expectedHeight, false, stamps);
}

bool FrameBuffer::StoreBase64Jpeg(std::string_view base64, int expectedWidth, int expectedHeight,
                                  FrameStamps stamps) {
  std::vector<uint8_t> jpeg = DecodeBase64(base64);
  if (jpeg.empty()) return false;
  std::vector<uint8_t> bgra;
  int w = 0, h = 0;
  std::lock_guard<std::mutex> hold(decoderLock);
  if (!jpegDecoder.ReadSize(jpeg, &w, &h)) return false;
  // The size is known before a pixel is decoded: a frame of another size, or one too
  // large to address, costs nothing.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t{w} * h > FrameBuffer::kMaxImagePixels) return false;
  if (expectedWidth > 0 && expectedHeight > 0 && !Covers(w, h, expectedWidth, expectedHeight)) return false;
  {
    std::lock_guard<std::mutex> holdPixels(pixelLock);
    bgra.swap(spare);
  }
  if (!jpegDecoder.Decode(jpeg, w, h, &bgra)) {
    std::lock_guard<std::mutex> holdPixels(pixelLock);
    spare.swap(bgra);
    return false;
  }
  StorePixels(w, h, std::move(bgra), false, false, stamps);
  return true;
}

bool FrameBuffer::StoreBase64Png(std::string_view base64, int expectedWidth, int expectedHeight, bool keep,
                                 FrameStamps stamps) {
  std::vector<uint8_t> png = DecodeBase64(base64);
  if (!ChunksWithinData(png)) return false;
  // The size the header states is checked before anything is decoded at that size.
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels)) return false;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
      static_cast<int64_t>(w) * h > kMaxImagePixels)
    return false;
  if (expectedWidth > 0 && expectedHeight > 0 && !Covers(w, h, expectedWidth, expectedHeight)) return false;
  int decodedWidth = 0, decodedHeight = 0;
  stbi_uc* rgba = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &decodedWidth, &decodedHeight,
                                        &channels, 4);
  if (!rgba) return false;
  if (decodedWidth != w || decodedHeight != h) {
    stbi_image_free(rgba);
    return false;
  }
  // The view's pixels are premultiplied, as every surface that takes them expects
  // (layered windows, Direct2D and imaging bitmaps). PNG alpha is straight, yet
  // Chromium's frames of a transparent page may already hold premultiplied colours;
  // an image is premultiplied here, once, only when it cannot be so already (a colour
  // above its alpha).
  bool straight = false;
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  for (size_t i = 0; i < bytes && !straight; i += 4)
    straight = rgba[i] > rgba[i + 3] || rgba[i + 1] > rgba[i + 3] || rgba[i + 2] > rgba[i + 3];
  std::vector<uint8_t> bgra(bytes);
  for (size_t i = 0; i < bytes; i += 4) {
    unsigned a = rgba[i + 3];
    bgra[i] = straight ? Premultiply(rgba[i + 2], a) : rgba[i + 2];
    bgra[i + 1] = straight ? Premultiply(rgba[i + 1], a) : rgba[i + 1];
    bgra[i + 2] = straight ? Premultiply(rgba[i], a) : rgba[i];
    bgra[i + 3] = static_cast<uint8_t>(a);
  }
  stbi_image_free(rgba);
  StorePixels(w, h, std::move(bgra), true, keep, stamps);
  return true;
}

void FrameBuffer::StorePixels(int w, int h, std::vector<uint8_t> bgra, bool exactImage, bool keep,
                              FrameStamps stamps) {
  stamps.decodedMs = SteadyMs();
  std::lock_guard<std::mutex> hold(pixelLock);
  // A fresh image not yet copied out keeps its turn and the newest waits behind it:
  // each frame of a moving page is shown, unless more than one come between two paints.
  // An image to keep goes first at once, and stays first until it is painted.
  const bool wait = !keep && !current.shown && (Fresh(current) || current.kept);
  if (!wait && !next.shown) Drop(next);
  Image& slot = wait ? next : current;
  Drop(slot);
  slot = Image{w, h, std::move(bgra), exactImage, false, keep, now(), stamps};
  // Spare pixels serve the next JPEG's decoding. An exact image comes once the page
  // has settled (or decodes into pixels of its own, for a transparent view): nothing
  // beyond what painting needs is kept meanwhile.
  if (exactImage) std::vector<uint8_t>().swap(spare);
  exact.store(exactImage);
  frames.fetch_add(1);
  dirty.store(true);
  stored.notify_all();
}

bool FrameBuffer::Covers(int imageWidth, int imageHeight, int width, int height) const {
  const int slack = overhang.load();
  return imageWidth >= width && imageWidth <= width + slack && imageHeight >= height && imageHeight <= height + slack;
}

bool FrameBuffer::WaitForSize(int w, int h, int boundMs, uint64_t afterFrames) {
  std::unique_lock<std::mutex> hold(pixelLock);
  bool arrived = stored.wait_for(hold, std::chrono::milliseconds(boundMs), [&] {
    const Image& newest = next.shown ? current : next;
    return Covers(newest.width, newest.height, w, h) && frames.load() > afterFrames;
  });
  // An image of the old size waiting its turn is not shown any more.
  if (arrived && !next.shown) Advance();
  return arrived;
}

void FrameBuffer::CopyTo(void* bits, int w, int h, int pitch, uint32_t fill, bool clearDirty) {
  std::lock_guard<std::mutex> hold(pixelLock);
  // An image that waited behind one that is no longer fresh goes first.
  if (clearDirty && !next.shown && !Fresh(current) && !current.kept) Advance();
  // A paint notice hands over the newest image; a paint takes them in turn.
  const Image& image = clearDirty || next.shown ? current : next;
  if (clearDirty && !current.shown) {
    painted.fetch_add(1);
    current.stamps.paintedMs = SteadyMs();
    lastPainted = current.stamps;
  }
  if (bits && w > 0 && h > 0) {
    if (pitch <= 0) pitch = w * 4;
    // A pitch narrower than a row gets as many whole pixels as fit, never more.
    w = std::min(w, pitch / 4);
    auto* out = static_cast<uint8_t*>(bits);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * pitch);
      int copied = 0;
      if (y < image.height) {
        copied = std::min(w, image.width);
        memcpy(row, image.pixels.data() + static_cast<size_t>(y) * image.width * 4, static_cast<size_t>(copied) * 4);
      }
      for (int x = copied; x < w; ++x) row[x] = fill;
    }
  }
  if (!clearDirty) return;
  current.shown = true;
  current.kept = false;
  if (next.shown) {
    dirty.store(false);
    return;
  }
  // The image waiting behind is the next to paint.
  Advance();
}

size_t FrameBuffer::HeldBytes() {
  std::lock_guard<std::mutex> hold(pixelLock);
  return current.pixels.capacity() + next.pixels.capacity() + spare.capacity();
}

FrameStamps FrameBuffer::LastPainted() {
  std::lock_guard<std::mutex> hold(pixelLock);
  return lastPainted;
}

void FrameBuffer::Drop(Image& image) {
  if (!image.shown) overtaken.fetch_add(1);
  spare.swap(image.pixels);
  image = Image{};
}

void FrameBuffer::Advance() {
  Drop(current);
  current = std::move(next);
  next = Image{};
}

}  // namespace wkechromium
