// Screencast frames as the frame buffer takes them: a base64 PNG becomes the image,
// and an image whose chunks do not fit in its data is refused before it is decoded.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame_buffer.h"

namespace {

using wkechromium::FrameBuffer;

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

}  // namespace
