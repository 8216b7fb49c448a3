// Screencast frames as the frame buffer takes them: a base64 PNG or JPEG becomes the
// image (a PNG exactly), an image whose chunks do not fit in its data is refused
// before it is decoded, and so is a frame of another size than the view's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame_buffer.h"
#include "image_fixtures.h"

namespace {

using wkechromium::FrameBuffer;
using image_fixtures::kSolidJpeg;
using image_fixtures::kWideJpeg;
using image_fixtures::Png;

// 1 x 1, one pixel of red 0x10, green 0x20, blue 0x30, opaque.
constexpr char kOnePixel[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGMQUDD4DwACBAFgjby7cQAAAABJRU5ErkJggg==";

TEST(FrameBuffer, StoresAPngAsBlueGreenRedAlpha) {
  FrameBuffer frame;
  ASSERT_TRUE(frame.StoreBase64Png(kOnePixel));
  EXPECT_TRUE(frame.IsDirty());
  uint32_t pixel = 0;
  frame.CopyTo(&pixel, 1, 1, 0, 0);
  EXPECT_EQ(pixel, 0xFF102030u);
}

bool Near(int a, int b) { return std::abs(a - b) <= 3; }

TEST(FrameBuffer, StoresAJpegAsOpaqueBlueGreenRedAlphaThatIsNotExact) {
  FrameBuffer frame;
  ASSERT_TRUE(frame.StoreBase64Image(kSolidJpeg, 8, 8));
  EXPECT_TRUE(frame.IsDirty());
  EXPECT_FALSE(frame.IsExact());
  uint32_t pixels[64] = {};
  frame.CopyTo(pixels, 8, 8, 0, 0);
  for (uint32_t pixel : pixels) {
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_TRUE(Near((pixel >> 16) & 0xFF, 16) && Near((pixel >> 8) & 0xFF, 128) && Near(pixel & 0xFF, 240))
        << std::hex << pixel;
  }
  // The still that follows a moving page is a PNG: the image is exact again.
  ASSERT_TRUE(frame.StoreBase64Image(kOnePixel));
  EXPECT_TRUE(frame.IsExact());
  uint32_t pixel = 0;
  frame.CopyTo(&pixel, 1, 1, 0, 0);
  EXPECT_EQ(pixel, 0xFF102030u);
}

TEST(FrameBuffer, FramesOfAnotherSizeOrDamagedAreDropped) {
  FrameBuffer frame;
  ASSERT_TRUE(frame.StoreBase64Image(kSolidJpeg, 8, 8));
  frame.SetDirty(false);
  const std::string damaged = std::string(kWideJpeg).substr(0, std::string(kWideJpeg).size() / 2);
  struct Case {
    const char* what;
    std::string image;
    int width, height;
  } dropped[] = {
      {"a JPEG wider than the view", kWideJpeg, 8, 8},
      {"a JPEG smaller than the view", kSolidJpeg, 16, 8},
      {"a PNG of another size", kOnePixel, 8, 8},
      {"a JPEG cut off halfway", damaged, 16, 8},
      {"JPEG's first bytes and nothing else", "/9j/4AAQ", 8, 8},
  };
  for (const auto& c : dropped) {
    EXPECT_FALSE(frame.StoreBase64Image(c.image, c.width, c.height)) << c.what;
    EXPECT_FALSE(frame.IsDirty()) << c.what;
    EXPECT_EQ(frame.FrameCount(), 1u) << c.what;
  }
  // The image of the view's size is still the one shown.
  uint32_t pixels[64] = {};
  frame.CopyTo(pixels, 8, 8, 0, 0);
  EXPECT_TRUE(Near(pixels[63] & 0xFF, 240)) << std::hex << pixels[63];
}

// Frames that come faster than the paints: each is shown in turn, except one that a
// newer frame overtook while it waited. The clock stands still here: every frame is
// fresh.
TEST(FrameBuffer, AFrameThatCameBeforeThePaintWaitsItsTurn) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint32_t>> storesBeforeEachPaint;
    std::vector<uint32_t> painted;
    uint64_t overtaken;  // as the buffer counts them
  } cases[] = {
      {"one frame, one paint", {{1}}, {1}, 0},
      {"two frames before one paint", {{1, 2}, {}}, {1, 2}, 0},
      {"three frames before one paint: the middle one is overtaken", {{1, 2, 3}, {}}, {1, 3}, 1},
      {"four frames before one paint: two are overtaken", {{1, 2, 3, 4}, {}}, {1, 4}, 2},
      {"a frame during the wait of another", {{1, 2}, {3}, {}}, {1, 2, 3}, 0},
  };
  const auto start = FrameBuffer::Clock::now();
  for (const auto& c : cases) {
    FrameBuffer frame;
    frame.SetClock([start] { return start; });
    std::vector<uint32_t> painted;
    for (const auto& stores : c.storesBeforeEachPaint) {
      for (uint32_t value : stores) frame.StorePixels(1, 1, {uint8_t(value), 0, 0, 0xFF});
      ASSERT_TRUE(frame.IsDirty()) << c.what;
      uint32_t pixel = 0;
      frame.CopyTo(&pixel, 1, 1, 0, 0);
      painted.push_back(pixel & 0xFF);
    }
    EXPECT_EQ(painted, c.painted) << c.what;
    EXPECT_FALSE(frame.IsDirty()) << c.what;
    EXPECT_EQ(frame.PaintedCount(), c.painted.size()) << c.what;
    EXPECT_EQ(frame.OvertakenCount(), c.overtaken) << c.what;
  }
  // A paint notice, which takes nothing as shown, gets the newest image.
  FrameBuffer frame;
  frame.SetClock([start] { return start; });
  frame.StorePixels(1, 1, {1, 0, 0, 0xFF});
  frame.StorePixels(1, 1, {2, 0, 0, 0xFF});
  uint32_t pixel = 0;
  frame.CopyTo(&pixel, 1, 1, 0, 0, false);
  EXPECT_EQ(pixel & 0xFF, 2u);
  EXPECT_TRUE(frame.IsDirty());
}

// A frame waits only behind a fresh one: a paint long after (a window shown again
// after a while) gets the newest frame at once, and so does a frame that comes when
// the one before has waited too long.
TEST(FrameBuffer, NoFrameWaitsBehindAStaleOne) {
  auto now = FrameBuffer::Clock::now();
  FrameBuffer frame;
  frame.SetClock([&now] { return now; });
  auto store = [&](uint8_t value) { frame.StorePixels(1, 1, {value, 0, 0, 0xFF}); };
  auto paint = [&] {
    uint32_t pixel = 0;
    frame.CopyTo(&pixel, 1, 1, 0, 0);
    return pixel & 0xFF;
  };
  auto later = [&](int ms) { now += std::chrono::milliseconds(ms); };
  store(1);
  later(10);
  store(2);
  later(FrameBuffer::kHoldMs + 10);
  EXPECT_EQ(paint(), 2u);
  EXPECT_FALSE(frame.IsDirty());
  store(3);
  later(FrameBuffer::kHoldMs + 10);
  store(4);
  EXPECT_EQ(paint(), 4u);
  EXPECT_FALSE(frame.IsDirty());
  // 1 and 3 were never painted; painting the shown image again paints nothing new.
  EXPECT_EQ(paint(), 4u);
  EXPECT_EQ(frame.PaintedCount(), 2u);
  EXPECT_EQ(frame.OvertakenCount(), 2u);
}

// While the page moves, the pixels of a painted frame are kept for the next one's
// decoding; once an exact image has come (the page has settled), only the image to
// paint is held.
TEST(FrameBuffer, NoPixelsBeyondWhatPaintingNeedsOnceThePageHasSettled) {
  FrameBuffer frame;
  const size_t image = 8 * 8 * 4;
  uint32_t pixels[64] = {};
  ASSERT_TRUE(frame.StoreBase64Image(kSolidJpeg, 8, 8));
  frame.CopyTo(pixels, 8, 8, 0, 0);
  ASSERT_TRUE(frame.StoreBase64Image(kSolidJpeg, 8, 8));
  frame.CopyTo(pixels, 8, 8, 0, 0);
  EXPECT_EQ(frame.HeldBytes(), 2 * image) << "a moving page keeps one spare image";
  frame.StorePixels(8, 8, std::vector<uint8_t>(image, 0xFF));  // the still
  frame.CopyTo(pixels, 8, 8, 0, 0);
  EXPECT_EQ(frame.HeldBytes(), image);
  ASSERT_TRUE(frame.StoreBase64Image(kSolidJpeg, 8, 8));  // moving again
  frame.CopyTo(pixels, 8, 8, 0, 0);
  EXPECT_EQ(pixels[0] >> 24, 0xFFu);
}

// The stages of the image a paint takes: the ones it came with, when it was stored
// and when it was first painted, in that order.
TEST(FrameBuffer, ThePaintedImageKeepsItsStages) {
  FrameBuffer frame;
  wkechromium::FrameStamps came;
  came.chromiumMs = wkechromium::SteadyMs() - 5;
  came.receivedMs = came.chromiumMs + 2;
  frame.StorePixels(1, 1, {7, 0, 0, 0xFF}, true, false, came);
  EXPECT_EQ(frame.LastPainted().paintedMs, 0) << "nothing painted yet";
  uint32_t pixel = 0;
  frame.CopyTo(&pixel, 1, 1, 0, 0);
  const wkechromium::FrameStamps painted = frame.LastPainted();
  EXPECT_EQ(painted.chromiumMs, came.chromiumMs);
  EXPECT_EQ(painted.receivedMs, came.receivedMs);
  EXPECT_GE(painted.decodedMs, came.receivedMs);
  EXPECT_GE(painted.paintedMs, painted.decodedMs);
  // A paint notice takes nothing as shown, and a second paint shows no new image.
  frame.StorePixels(1, 1, {8, 0, 0, 0xFF});
  frame.CopyTo(&pixel, 1, 1, 0, 0, false);
  EXPECT_EQ(frame.LastPainted().paintedMs, painted.paintedMs);
}

// An image to keep (the picture of a new layout) is what the next paint shows, however
// long ago it came and whatever frames came after it; they follow in later paints.
TEST(FrameBuffer, AKeptImageIsPaintedBeforeTheFramesAfterIt) {
  auto now = FrameBuffer::Clock::now();
  FrameBuffer frame;
  frame.SetClock([&now] { return now; });
  auto paint = [&] {
    uint32_t pixel = 0;
    frame.CopyTo(&pixel, 1, 1, 0, 0);
    return pixel & 0xFF;
  };
  auto later = [&](int ms) { now += std::chrono::milliseconds(ms); };
  frame.StorePixels(1, 1, {1, 0, 0, 0xFF});
  later(10);
  frame.StorePixels(1, 1, {2, 0, 0, 0xFF}, true, true);
  later(FrameBuffer::kHoldMs + 10);
  frame.StorePixels(1, 1, {3, 0, 0, 0xFF});
  later(FrameBuffer::kHoldMs + 10);
  frame.StorePixels(1, 1, {4, 0, 0, 0xFF});
  later(FrameBuffer::kHoldMs + 10);
  EXPECT_EQ(paint(), 2u);
  EXPECT_TRUE(frame.IsDirty());
  EXPECT_EQ(paint(), 4u);
  EXPECT_FALSE(frame.IsDirty());
  // Once painted it is an image like any other.
  frame.StorePixels(1, 1, {5, 0, 0, 0xFF});
  later(FrameBuffer::kHoldMs + 10);
  frame.StorePixels(1, 1, {6, 0, 0, 0xFF});
  EXPECT_EQ(paint(), 6u);
}

TEST(FrameBuffer, Base64ComesBackAsItWentInWhateverItsLength) {
  std::string bytes;
  for (int length = 0; length <= 10; ++length) {
    const std::string text = wkechromium::EncodeBase64(bytes);
    EXPECT_EQ(text.size() % 4, 0u) << length;
    const std::vector<uint8_t> back = wkechromium::DecodeBase64(text);
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes) << length;
    // Line breaks, as some encoders put them, are passed over.
    std::string broken = text;
    if (broken.size() > 2) broken.insert(2, "\r\n");
    const std::vector<uint8_t> unbroken = wkechromium::DecodeBase64(broken);
    EXPECT_EQ(std::string(unbroken.begin(), unbroken.end()), bytes) << length;
    bytes += static_cast<char>(0xF0 + length * 7);
  }
}

TEST(FrameBuffer, RefusesImagesWhoseChunksDoNotFit) {
  const char* refused[] = {
      // a chunk that claims 0x7FFFFF00 bytes after a valid header chunk
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJf///AGFiQ0RDaMl7",
      // the image data without its end chunk
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGMQUDD4DwACBAFgjby7cQ==",
      // the signature alone, and nothing at all
      "iVBORw0KGgo=",
      "",
  };
  for (const char* image : refused) {
    FrameBuffer frame;
    EXPECT_FALSE(frame.StoreBase64Png(image)) << image;
    EXPECT_FALSE(frame.HasImage()) << image;
  }
}

TEST(FrameBuffer, StraightAlphaIsPremultipliedOnce) {
  const uint8_t halfRed[4] = {0xFF, 0x80, 0x00, 0x80};
  FrameBuffer frame;
  ASSERT_TRUE(frame.StoreBase64Png(wkechromium::EncodeBase64(Png(2, 2, halfRed))));
  uint32_t pixels[4] = {};
  frame.CopyTo(pixels, 2, 2, 0, 0);
  for (uint32_t p : pixels) EXPECT_EQ(p, 0x80804000u) << std::hex << p;  // a 0x80, r 0x80, g 0x40, b 0
  // Colours no higher than their alpha are taken as premultiplied already.
  const uint8_t premultiplied[4] = {0x80, 0x40, 0x00, 0x80};
  FrameBuffer other;
  ASSERT_TRUE(other.StoreBase64Png(wkechromium::EncodeBase64(Png(1, 1, premultiplied))));
  uint32_t pixel = 0;
  other.CopyTo(&pixel, 1, 1, 0, 0);
  EXPECT_EQ(pixel, 0x80804000u) << std::hex << pixel;
}

TEST(FrameBuffer, ImageSizesAreCheckedFromTheHeaderBeforeDecoding) {
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::string small = wkechromium::EncodeBase64(Png(3, 2, white));
  FrameBuffer frame;
  EXPECT_FALSE(frame.StoreBase64Png(small, 4, 2));  // not the view's size
  EXPECT_TRUE(frame.StoreBase64Png(small, 3, 2));
  // A header that states more pixels than any view has is refused, whatever follows.
  std::string huge = Png(1, 1, white);
  const uint32_t side = FrameBuffer::kMaxImageSide + 1;
  for (int i = 0; i < 4; ++i) huge[16 + i] = static_cast<char>(side >> (24 - 8 * i));  // IHDR width
  FrameBuffer other;
  EXPECT_FALSE(other.StoreBase64Png(wkechromium::EncodeBase64(huge)));
  EXPECT_FALSE(other.HasImage());
}

}  // namespace
