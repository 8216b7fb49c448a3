/*
 * Tests the WIC module's IWICImagingFactory and IWICBitmap. It covers how CreateBitmap checks its
 * arguments, the rule allowing many read locks or one write lock, what a lock reports for
 * rectangles and flags, the pointer, stride and size of a locked area, and the platform
 * IWICBitmapSnapshot interface. The fixture creates the imaging factory through COM after the base
 * SetUp and releases it before the base TearDown checks that every graphics object is gone.
 * MakeBitmap always makes 32bppPBGRA bitmaps, the only format the cases accept.
 */
#include <cstring>

#include "common/shared_pixels.h"
#include "module_fixture.h"
#include "win/wincodec.h"

namespace {

class WicTest : public GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
  }
  void TearDown() override {
    if (factory) factory->Release();
    factory = nullptr;
    GraphicsModuleTest::TearDown();
  }
  // EXPECT rather than ASSERT lets this return nullptr on failure, leaving the caller to deal with
  // it.
  IWICBitmap* MakeBitmap(UINT width, UINT height) {
    IWICBitmap* bitmap = nullptr;
    EXPECT_EQ(factory->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap), S_OK);
    return bitmap;
  }
  IWICImagingFactory* factory = nullptr;
};

TEST_F(WicTest, CreateBitmapAnswers) {
  // Any GUID other than GUID_WICPixelFormat32bppPBGRA is enough to be rejected.
  const GUID otherFormat = {0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0E}};
  struct Case {
    const char* what;
    UINT width, height;
    GUID format;
    DWORD cache;
    HRESULT result;
  } cases[] = {
      {"premultiplied BGRA", 16, 8, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, S_OK},
      {"no cache", 1, 1, GUID_WICPixelFormat32bppPBGRA, WICBitmapNoCache, S_OK},
      {"other format", 16, 8, otherFormat, WICBitmapCacheOnLoad, WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT},
      {"zero width", 0, 8, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, E_INVALIDARG},
      {"zero height", 16, 0, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, E_INVALIDARG},
      {"bad cache option", 16, 8, GUID_WICPixelFormat32bppPBGRA, 7, E_INVALIDARG},
      {"absurd size", 65536, 65536, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // The non-null starting value makes the nullptr check prove that a failed call cleared the
    // output.
    IWICBitmap* bitmap = reinterpret_cast<IWICBitmap*>(1);
    EXPECT_EQ(Hex(factory->CreateBitmap(c.width, c.height, c.format, c.cache, &bitmap)), Hex(c.result)) << c.what;
    if (c.result == S_OK) {
      ASSERT_NE(bitmap, nullptr);
      bitmap->Release();
    } else {
      EXPECT_EQ(bitmap, nullptr) << c.what;
    }
  }
}

TEST_F(WicTest, ManyReadLocksOrOneWriteLock) {
  IWICBitmap* bitmap = MakeBitmap(10, 8);
  IWICBitmapLock *read1 = nullptr, *read2 = nullptr, *write = nullptr, *refused = nullptr;
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, &read1), S_OK);
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, &read2), S_OK);
  // Two read locks may be held together, but a write lock waits for both, and a refused lock
  // leaves the output null.
  EXPECT_EQ(Hex(bitmap->Lock(nullptr, WICBitmapLockWrite, &refused)), Hex(WINCODEC_ERR_ALREADYLOCKED));
  EXPECT_EQ(refused, nullptr);
  read1->Release();
  // One read lock remains, so a lock asking for read and write counts as a write lock and is still
  // refused.
  EXPECT_EQ(Hex(bitmap->Lock(nullptr, WICBitmapLockRead | WICBitmapLockWrite, &refused)), Hex(WINCODEC_ERR_ALREADYLOCKED));
  read2->Release();
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead | WICBitmapLockWrite, &write), S_OK);
  // While the write lock is out, even a read lock is refused. Once it is released, reads are
  // allowed again.
  EXPECT_EQ(Hex(bitmap->Lock(nullptr, WICBitmapLockRead, &refused)), Hex(WINCODEC_ERR_ALREADYLOCKED));
  write->Release();
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, &read1), S_OK);
  read1->Release();
  bitmap->Release();
}

TEST_F(WicTest, LockAnswersForRectanglesAndFlags) {
  IWICBitmap* bitmap = MakeBitmap(10, 8);
  struct Case {
    WICRect rect;
    DWORD flags;
    HRESULT result;
  } cases[] = {
      {{0, 0, 10, 8}, 3, S_OK},        {{9, 7, 1, 1}, 1, S_OK},         {{0, 0, 11, 8}, 3, E_INVALIDARG},
      {{-1, 0, 2, 2}, 3, E_INVALIDARG}, {{0, 0, 0, 1}, 3, E_INVALIDARG}, {{0, 0, 10, 8}, 0, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    IWICBitmapLock* lock = nullptr;
    EXPECT_EQ(Hex(bitmap->Lock(&c.rect, c.flags, &lock)), Hex(c.result))
        << c.rect.X << "," << c.rect.Y << "," << c.rect.Width << "," << c.rect.Height << " flags " << c.flags;
    // Only successful cases leave a lock, so each is released before the next case locks again.
    if (lock) lock->Release();
  }
  bitmap->Release();
}

TEST_F(WicTest, LockedAreaGivesItsFirstPixelStrideAndSize) {
  IWICBitmap* bitmap = MakeBitmap(10, 8);
  IWICBitmapLock* whole = nullptr;
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, &whole), S_OK);
  UINT wholeSize = 0, stride = 0;
  BYTE* base = nullptr;
  ASSERT_EQ(whole->GetDataPointer(&wholeSize, &base), S_OK);
  ASSERT_EQ(whole->GetStride(&stride), S_OK);
  // 10 pixels × 4 bytes gives a 40-byte stride, and the whole 10×8 area is 8 × 40 = 320 bytes.
  EXPECT_EQ(stride, 40u);  // rows of width x 4 bytes, no padding
  EXPECT_EQ(wholeSize, 320u);
  whole->Release();

  WICRect part{2, 3, 4, 5};
  IWICBitmapLock* lock = nullptr;
  ASSERT_EQ(bitmap->Lock(&part, WICBitmapLockRead | WICBitmapLockWrite, &lock), S_OK);
  UINT size = 0;
  BYTE* first = nullptr;
  ASSERT_EQ(lock->GetDataPointer(&size, &first), S_OK);
  // The area starts at row 3, column 2, which is 3 × 40 + 2 × 4 = 128 bytes past the whole
  // bitmap's base.
  EXPECT_EQ(first, base + 3 * 40 + 2 * 4);
  // The size runs from the first pixel to the end of the last pixel of the last row: 4 full
  // strides plus 4 pixels × 4 bytes, 176 bytes, not 5 × 40.
  EXPECT_EQ(size, 4u * 40 + 4 * 4);  // up to the last pixel of the area
  lock->Release();
  bitmap->Release();
}

TEST_F(WicTest, SnapshotKeepsItsPixelsWhenTheBitmapIsWrittenAgain) {
  IWICBitmap* bitmap = MakeBitmap(4, 2);
  auto fill = [&](uint32_t value) {
    IWICBitmapLock* lock = nullptr;
    ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, &lock), S_OK);
    UINT size = 0;
    BYTE* data = nullptr;
    ASSERT_EQ(lock->GetDataPointer(&size, &data), S_OK);
    // The 4×2 bitmap's 32-byte area holds 8 pixels, each set to the value.
    for (UINT i = 0; i < size / 4; ++i) reinterpret_cast<uint32_t*>(data)[i] = value;
    lock->Release();
  };
  fill(0x11111111);
  platform::IWICBitmapSnapshot* snapshots = nullptr;
  ASSERT_EQ(bitmap->QueryInterface(platform::IID_IWICBitmapSnapshot, reinterpret_cast<void**>(&snapshots)), S_OK);
  platform::ISharedPixels* pixels = nullptr;
  ASSERT_EQ(snapshots->TakeSnapshot(&pixels), S_OK);
  // The bitmap is rewritten after the snapshot, and the snapshot's first and last pixels (0 and 7)
  // must keep the old value.
  fill(0x22222222);

  platform::SharedPixelsInfo info{};
  pixels->Describe(&info);
  EXPECT_EQ(info.pixels[0], 0x11111111u);
  EXPECT_EQ(info.pixels[7], 0x11111111u);
  IWICBitmapLock* lock = nullptr;
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, &lock), S_OK);
  UINT size = 0;
  BYTE* data = nullptr;
  lock->GetDataPointer(&size, &data);
  // The bitmap itself now holds the new value, so the snapshot is a separate copy.
  EXPECT_EQ(reinterpret_cast<uint32_t*>(data)[0], 0x22222222u);
  // A snapshot is refused while a write lock is out.
  lock->Release();
  // The read lock was released first because a write lock is refused while any read lock is held.
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, &lock), S_OK);
  platform::ISharedPixels* refused = nullptr;
  EXPECT_EQ(Hex(snapshots->TakeSnapshot(&refused)), Hex(WINCODEC_ERR_ALREADYLOCKED));
  lock->Release();
  pixels->Release();
  snapshots->Release();
  bitmap->Release();
}

}  // namespace
