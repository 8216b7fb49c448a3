// What the stand-in leaves out and refuses plainly: the program's DIBs are 32-bit
// BI_RGB with a full header and its blits copy. Windows does more, so Linux only.
#include <gtest/gtest.h>

#include "testing/dib_section.h"
#include "win/windows.h"

namespace {

TEST(StandInLimitsTest, OtherDibFormatsAndRasterOperationsAreRefused) {
  BITMAPINFO info = platform::testing::DibInfo(10, 10);
  BITMAPINFO bits24 = info;
  bits24.bmiHeader.biBitCount = 24;
  BITMAPINFO bitFields = info;
  bitFields.bmiHeader.biCompression = 3;
  BITMAPINFO coreHeader = info;
  coreHeader.bmiHeader.biSize = 12;
  for (const BITMAPINFO* refused : {&bits24, &bitFields, &coreHeader})
    EXPECT_EQ(CreateDIBSection(nullptr, refused, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);

  HDC source = CreateCompatibleDC(nullptr);
  HDC target = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HGDIOBJ stock = SelectObject(source, bitmap);
  EXPECT_TRUE(BitBlt(target, 0, 0, 1, 1, source, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(target, 0, 0, 1, 1, source, 0, 0, 0x00EE0086));  // SRCPAINT
  SelectObject(source, stock);
  DeleteDC(source);
  DeleteDC(target);
  DeleteObject(bitmap);
}

}  // namespace
