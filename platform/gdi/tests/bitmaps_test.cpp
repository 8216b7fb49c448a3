/*
 * Tests the GDI bitmap layer: CreateDIBSection refusing bad headers, the rules for selecting and
 * deleting bitmaps in memory DCs, and BitBlt clipping and overlap. The central test runs a list of
 * steps whose results are taken in order while the list is built, then compares them with a list
 * of expected answers. Each test deletes the DCs and bitmaps it made, because the handle table is
 * process-wide and shared by all tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "testing/dib_section.h"
#include "testing/known_to_differ_under_wine.h"
#include "win/windows.h"

namespace {

using platform::testing::DibInfo;

// Each header fails the size or field checks in CreateDIBSection; for example, 0x10000 x 0x10000
// pixels at 4 bytes is 2^34 bytes, over the 1 GiB limit.
TEST(BitmapsTest, BadDibHeadersAreRefused) {
  struct Case {
    const char* name;
    BITMAPINFO info;
  } cases[] = {
      {"zero width", DibInfo(0, 10)},
      {"negative width", DibInfo(-4, 10)},
      {"zero height", DibInfo(10, 0)},
      {"size overflows", DibInfo(0x10000, 0x10000)},
      {"most negative height", DibInfo(10, INT32_MIN)},
  };
  for (const Case& c : cases) {
    // Preset to a non-null value to show that a refused call clears *bits before it checks
    // anything.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &c.info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.name;
    EXPECT_EQ(bits, nullptr) << c.name;
  }
  // A null info is refused, and a null bits pointer is allowed.
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(BitmapsTest, SelectingAndDeletingFollowTheDeviceContextRules) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // A negative height gives a top-down 300 x 200 section.
  BITMAPINFO info = DibInfo(300, -200);
  void* bits = nullptr;
  HBITMAP first = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP second = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(bits, nullptr);
  // Its last pixel is zero, because the block is value-initialised.
  EXPECT_EQ(static_cast<uint32_t*>(bits)[300 * 200 - 1], 0u);  // a new DIB is zero

  BITMAP description{};
  EXPECT_EQ(GetObjectW(first, sizeof description, &description), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(description.bmWidth, 300);
  EXPECT_EQ(description.bmHeight, 200);
  // 300 pixels at 4 bytes each give 1200.
  EXPECT_EQ(description.bmWidthBytes, 1200);
  EXPECT_EQ(description.bmBitsPixel, 32);
  EXPECT_EQ(description.bmBits, bits);

  // SelectObject answers the previous selection, here the stock bitmap.
  HGDIOBJ stock = SelectObject(dc, first);
  ASSERT_NE(stock, nullptr);  // the 1x1 bitmap every memory DC starts with
  EXPECT_EQ(GetObjectW(stock, sizeof description, &description), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(description.bmWidth, 1);

  HDC other = CreateCompatibleDC(dc);
  HBITMAP third = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  // Braced initialisers are evaluated left to right, so each step runs in the listed order and
  // records its answer before the next step acts.
  struct Step {
    const char* what;
    bool result;
  } steps[] = {
      {"select it into a second DC: refused", SelectObject(other, first) != nullptr},
      {"select the second bitmap: answers the first", SelectObject(dc, second) == first},
      {"delete the first now: done", DeleteObject(first) != FALSE},
      {"delete it again: refused", DeleteObject(first) != FALSE},
      {"its description is gone", GetObjectW(first, sizeof description, &description) != 0},
      {"delete the stock bitmap: nothing happens", DeleteObject(stock) != FALSE},
      {"the stock bitmap is still there", GetObjectW(stock, sizeof description, &description) != 0},
      {"delete the selected second: freed later (the answer: DeletingASelectedBitmapAnswersZero)",
       (DeleteObject(second), true)},
      {"a bitmap waiting for deletion cannot be selected again", SelectObject(other, second) != nullptr},
      {"still there while selected", GetObjectW(second, sizeof description, &description) != 0},
      {"delete the DC: done", DeleteDC(dc) != FALSE},
      {"the second went with its DC", GetObjectW(second, sizeof description, &description) != 0},
      {"delete the DC again: refused", DeleteDC(dc) != FALSE},
      {"select the third into the other DC", SelectObject(other, third) != nullptr},
      {"delete the third while selected", (DeleteObject(third), true)},
      {"selecting the stock bitmap back frees the third", SelectObject(other, stock) == third},
      {"the third is gone", GetObjectW(third, sizeof description, &description) != 0},
  };
  // One answer per step, in step order; for example, the first false is the refusal to select a
  // bitmap already held by another DC.
  bool expected[] = {false, true,  true, false, false, true, true, true, false,
                     true,  true, false, false, true,  true, true, false};
  for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(steps[i].result, expected[i]) << steps[i].what;
  // The third bitmap is already gone, and the other DC now holds only the stock bitmap, so the DC
  // deletes at once.
  EXPECT_TRUE(DeleteDC(other));
}

// The source is 4 x 4 and the target 6 x 6, both top-down, so memory index equals row times width
// plus column.
TEST(BitmapsTest, BitBltBetweenMemoryDcsIsClippedToBoth) {
  HDC source = CreateCompatibleDC(nullptr);
  HDC target = CreateCompatibleDC(nullptr);
  BITMAPINFO small = DibInfo(4, -4);
  BITMAPINFO large = DibInfo(6, -6);
  void* sourceBits = nullptr;
  void* targetBits = nullptr;
  HBITMAP sourceBitmap = CreateDIBSection(nullptr, &small, DIB_RGB_COLORS, &sourceBits, nullptr, 0);
  HBITMAP targetBitmap = CreateDIBSection(nullptr, &large, DIB_RGB_COLORS, &targetBits, nullptr, 0);
  SelectObject(source, sourceBitmap);
  SelectObject(target, targetBitmap);
  auto* from = static_cast<uint32_t*>(sourceBits);
  // Source pixel (column c, row r) holds 4 * r + c + 1, so each value shows where it came from.
  for (int i = 0; i < 16; ++i) from[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);

  // Placed at (4, -1): only columns 0-1 and rows 1-3 of the source land, at (4..5, 0..2).
  EXPECT_TRUE(BitBlt(target, 4, -1, 4, 4, source, 0, 0, SRCCOPY));
  auto* to = static_cast<uint32_t*>(targetBits);
  std::vector<uint32_t> row0(to, to + 6), row3(to + 18, to + 24);
  EXPECT_EQ(row0, (std::vector<uint32_t>{0, 0, 0, 0, 0xFF000005, 0xFF000006}));
  // Target (5, 2) receives source (1, 3), which is 4 * 3 + 1 + 1 = 14.
  EXPECT_EQ(to[2 * 6 + 5], 0xFF00000Eu);
  EXPECT_EQ(row3, std::vector<uint32_t>(6, 0));
  EXPECT_EQ(GetPixel(target, 4, 0), RGB(0, 0, 5));
  // Column 6 is past the 6-wide target, so the invalid colour comes back.
  EXPECT_EQ(GetPixel(target, 6, 0), 0xFFFFFFFFu);
  // An unknown source DC fails the whole blit.
  EXPECT_FALSE(BitBlt(target, 0, 0, 1, 1, reinterpret_cast<HDC>(0x1234), 0, 0, SRCCOPY));
  // The DCs go first; deleting a selected bitmap would only mark it, to be freed when its DC goes.
  DeleteDC(source);
  DeleteDC(target);
  DeleteObject(sourceBitmap);
  DeleteObject(targetBitmap);
}

}  // namespace

namespace {

// Microsoft's documentation of DeleteObject: "If the specified handle is not valid or
// is currently selected into a DC, the return value is zero."
TEST(BitmapsTest, DeletingASelectedBitmapAnswersZero) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = DibInfo(4, -4);
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HGDIOBJ stock = SelectObject(dc, bitmap);
  {
    // Marks only the expectation in this block as one that other implementations answer
    // differently.
    platform::testing::KnownToDifferUnderWine differs("Wine answers TRUE and deletes the bitmap once it is deselected");
    EXPECT_FALSE(DeleteObject(bitmap));
  }
  // Putting the stock bitmap back deselects the bitmap, whose deletion was pending, so it is freed
  // here.
  SelectObject(dc, stock);
  DeleteDC(dc);
}

// Overlapping blits within one DC read every source pixel before it is overwritten.
TEST(BitmapsTest, BlitOntoItselfShiftsWithoutSmearing) {
  // A single row of 4 pixels, so every copy overlaps its own source.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO info = DibInfo(4, -1);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  uint32_t* pixels = static_cast<uint32_t*>(bits);
  for (uint32_t i = 0; i < 4; ++i) pixels[i] = i + 1;
  // This copies source columns 0 to 2 onto columns 1 to 3; a plain left-to-right copy would give
  // 1, 1, 1, 1.
  ASSERT_TRUE(BitBlt(dc, 1, 0, 3, 1, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 4), (std::vector<uint32_t>{1, 1, 2, 3}));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
