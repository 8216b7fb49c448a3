/*
 * Tests the Direct2D module through its exported D2D1CreateFactory. It covers how factories and
 * window render targets check their arguments, how bitmaps drawn between BeginDraw and EndDraw
 * reach the host window, where drawing errors are reported, and how Resize limits what is shown.
 * SetUp gives each test a factory, a WIC imaging factory and a render target on the fixture's
 * 64×48 host window. Pixels come from Pattern through PatternBitmap, so every expected colour is
 * computed from its coordinates and read back with WindowPixels. The base fixture's TearDown
 * requires every object the test made to be released before it runs.
 */
#include "module_fixture.h"
#include "win/d2d1.h"

namespace {

using graphics_test::HostWindow;
using platform::testing::WindowPixels;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Alpha is always 0xFF, so premultiplied and straight values agree, and x*4 ≤ 252 and y*5 ≤ 235
// keep each channel within a byte for a 64×48 area. For example, Pattern(15, 5) is 0xFF3C190A: 60,
// 25 and 15^5 = 10.
uint32_t Pattern(int x, int y) { return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | ((x ^ y) & 0xFF); }

class D2dTest : public GraphicsModuleTest {
 protected:
  // COM is already initialised by the base SetUp, which the WIC factory needs. The target is made
  // last because MakeTarget uses the factory.
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    create = Export<D2D1CreateFactoryProc>("D2d1.dll", "D2D1CreateFactory");
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1Factory, nullptr, reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(&wic)),
              S_OK);
    target = MakeTarget(window.Host(), kWidth, kHeight);
    ASSERT_NE(target, nullptr);
  }
  // The target goes before the factory that made it. The pointers are nulled so a second TearDown
  // cannot release twice. Everything must be gone before the base TearDown compares the live
  // graphics object count with the count taken at SetUp.
  void TearDown() override {
    for (IUnknown** object : {reinterpret_cast<IUnknown**>(&target), reinterpret_cast<IUnknown**>(&factory),
                              reinterpret_cast<IUnknown**>(&wic)})
      if (*object) {
        (*object)->Release();
        *object = nullptr;
      }
    GraphicsModuleTest::TearDown();
  }

  // Zeroed properties ask for the default pixel format. EXPECT rather than ASSERT lets the helper
  // return, so on failure it hands back nullptr and callers check it.
  ID2D1HwndRenderTarget* MakeTarget(HWND hwnd, UINT width, UINT height) {
    D2D1_RENDER_TARGET_PROPERTIES properties{};
    D2D1_HWND_RENDER_TARGET_PROPERTIES windowProperties{hwnd, {width, height}, D2D1_PRESENT_OPTIONS_NONE};
    ID2D1HwndRenderTarget* made = nullptr;
    EXPECT_EQ(factory->CreateHwndRenderTarget(&properties, &windowProperties, &made), S_OK);
    return made;
  }

  // A WIC bitmap of the pattern, made into a Direct2D bitmap of the target.
  ID2D1Bitmap* PatternBitmap(ID2D1HwndRenderTarget* on, int width, int height) {
    // EXPECT failures here do not stop the helper, so a failed CreateBitmap or Lock would leave a
    // null pointer to dereference below.
    IWICBitmap* bitmap = nullptr;
    EXPECT_EQ(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap), S_OK);
    IWICBitmapLock* lock = nullptr;
    EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, &lock), S_OK);
    UINT size = 0;
    BYTE* data = nullptr;
    // The returned size is not used. Rows are indexed at width*4 bytes, which relies on the
    // unpadded stride that WicTest checks (40 bytes for width 10).
    lock->GetDataPointer(&size, &data);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) reinterpret_cast<uint32_t*>(data)[y * width + x] = Pattern(x, y);
    lock->Release();
    ID2D1Bitmap* d2dBitmap = nullptr;
    EXPECT_EQ(on->CreateBitmapFromWicBitmap(bitmap, nullptr, &d2dBitmap), S_OK);
    // Once Direct2D's bitmap exists, only that bitmap is kept and the caller must release it.
    bitmap->Release();
    return d2dBitmap;
  }

  // Sized to kWidth×kHeight so the target and every readback cover the host's whole client area.
  HostWindow window{kWidth, kHeight};
  D2D1CreateFactoryProc create = nullptr;
  ID2D1Factory* factory = nullptr;
  IWICImagingFactory* wic = nullptr;
  // Owned by the fixture and released in TearDown. Tests release whatever else they make
  // themselves.
  ID2D1HwndRenderTarget* target = nullptr;
};

// Each case calls create directly, with no factory from SetUp involved.
TEST_F(D2dTest, CreateFactoryAnswers) {
  const IID otherInterface = {0x06152247, 0x6F50, 0x465A, {0x92, 0x45, 0x11, 0x8B, 0xFD, 0x3B, 0x60, 0x08}};
  // Debug level 4 lies above the largest level the D2D1_DEBUG_LEVEL enumeration defines.
  D2D1_FACTORY_OPTIONS debug{4};
  struct Case {
    const char* what;
    DWORD type;
    IID iid;
    const D2D1_FACTORY_OPTIONS* options;
    HRESULT result;
  } cases[] = {
      {"single-threaded", D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1Factory, nullptr, S_OK},
      {"multi-threaded", D2D1_FACTORY_TYPE_MULTI_THREADED, IID_ID2D1Factory, nullptr, S_OK},
      {"unknown type", 2, IID_ID2D1Factory, nullptr, E_INVALIDARG},
      {"unknown interface", 0, otherInterface, nullptr, E_NOINTERFACE},
      {"bad debug level", 0, IID_ID2D1Factory, &debug, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // Starting from a non-null value makes the nullptr check on failure prove that the call
    // cleared the output.
    void* made = reinterpret_cast<void*>(1);
    // Comparing Hex strings makes a failure print both results as 0x%08X.
    EXPECT_EQ(Hex(create(c.type, c.iid, c.options, &made)), Hex(c.result)) << c.what;
    if (c.result == S_OK)
      static_cast<IUnknown*>(made)->Release();
    else
      EXPECT_EQ(made, nullptr) << c.what;
  }
}

TEST_F(D2dTest, RenderTargetNeedsAWindowAndAKnownPixelFormat) {
  D2D1_RENDER_TARGET_PROPERTIES properties{};
  // A handle value that names no window. The render target must reject it rather than draw.
  D2D1_HWND_RENDER_TARGET_PROPERTIES notAWindow{reinterpret_cast<HWND>(0x7777), {8, 8}, 0};
  ID2D1HwndRenderTarget* made = nullptr;
  EXPECT_EQ(Hex(factory->CreateHwndRenderTarget(&properties, &notAWindow, &made)), Hex(HRESULT_INVALID_WINDOW_HANDLE));
  D2D1_HWND_RENDER_TARGET_PROPERTIES windowProperties{window.Host(), {8, 8}, 0};
  // The pixel format is the only change, so D2DERR_UNSUPPORTED_PIXEL_FORMAT points at straight
  // alpha and not at the window.
  properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_STRAIGHT};
  EXPECT_EQ(Hex(factory->CreateHwndRenderTarget(&properties, &windowProperties, &made)),
            Hex(D2DERR_UNSUPPORTED_PIXEL_FORMAT));
  // Checks the output after both refused calls.
  EXPECT_EQ(made, nullptr);
}

TEST_F(D2dTest, WholeTargetBitmapReachesTheWindowExactly) {
  ID2D1Bitmap* bitmap = PatternBitmap(target, kWidth, kHeight);
  target->BeginDraw();
  target->DrawBitmap(bitmap, nullptr, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  // Both tags start at 9 so that EndDraw has to write them. A first tag of 0 means no tagged
  // operation failed.
  D2D1_TAG tag1 = 9, tag2 = 9;
  EXPECT_EQ(target->EndDraw(&tag1, &tag2), S_OK);
  EXPECT_EQ(tag1, 0u);
  bitmap->Release();
  std::vector<uint32_t> pixels = WindowPixels(window.Host(), kWidth, kHeight);
  // Each one of the 3072 pixels must match exactly, which at a 1:1 scale with nearest neighbour
  // allows no rounding.
  ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wrong += pixels[y * kWidth + x] != Pattern(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(D2dTest, PartialDrawBlendsOverTransparentBlackWithNearestNeighbour) {
  ID2D1Bitmap* bitmap = PatternBitmap(target, kWidth, kHeight);
  // The 64-pixel-wide source is squeezed into 32 columns at full height, so rows map one to one
  // and columns by a factor of two.
  D2D1_RECT_F leftHalf{0, 0, kWidth / 2.0f, kHeight};
  target->BeginDraw();
  target->DrawBitmap(bitmap, &leftHalf, 0.5f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
  bitmap->Release();
  std::vector<uint32_t> pixels = WindowPixels(window.Host(), kWidth, kHeight);
  // Opacity 0.5 scales every premultiplied channel, alpha included, by 128/255 rounded to nearest.
  // For example, 0xFF becomes (255*128+127)/255 = 128 = 0x80, and Pattern(15, 5) = 0xFF3C190A
  // becomes 0x801E0D05.
  auto half = [](uint32_t colour) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) result |= ((((colour >> shift) & 0xFF) * 128 + 127) / 255) << shift;
    return result;
  };
  // Destination pixel x samples the source at 2x + 1 (pixel centres scaled by 2).
  EXPECT_EQ(pixels[0], half(Pattern(1, 0)));
  // Pixel 7 samples source column 15, and pixel 31 samples column 63, the last one.
  EXPECT_EQ(pixels[5 * kWidth + 7], half(Pattern(15, 5)));
  EXPECT_EQ(pixels[5 * kWidth + 31], half(Pattern(63, 5)));
  // Column 32 is outside the destination rectangle, so nothing is blended there, and the
  // bottom-right pixel stays 0 for the same reason.
  EXPECT_EQ(pixels[5 * kWidth + 32], 0u);
  EXPECT_EQ(pixels[47 * kWidth + 63], 0u);
}

TEST_F(D2dTest, DrawingErrorsComeBackFromEndDraw) {
  // EndDraw with no BeginDraw is refused at once.
  EXPECT_EQ(Hex(target->EndDraw(nullptr, nullptr)), Hex(D2DERR_WRONG_STATE));

  // A second target on the same window gives a bitmap that belongs to another resource domain.
  ID2D1HwndRenderTarget* other = MakeTarget(window.Host(), kWidth, kHeight);
  ID2D1Bitmap* foreign = PatternBitmap(other, kWidth, kHeight);
  target->BeginDraw();
  // DrawBitmap returns nothing, so the wrong-domain error only surfaces from EndDraw.
  // Interpolation 0 is nearest neighbour.
  target->DrawBitmap(foreign, nullptr, 1.0f, 0, nullptr);
  EXPECT_EQ(Hex(target->EndDraw(nullptr, nullptr)), Hex(D2DERR_WRONG_RESOURCE_DOMAIN));

  ID2D1Bitmap* own = PatternBitmap(target, kWidth, kHeight);
  target->BeginDraw();
  // Linear interpolation is reported as E_NOTIMPL, again only at EndDraw.
  target->DrawBitmap(own, nullptr, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
  EXPECT_EQ(Hex(target->EndDraw(nullptr, nullptr)), Hex(E_NOTIMPL));
  // The error belonged to that batch only.
  target->BeginDraw();
  // A nearest-neighbour draw of a bitmap from the same target succeeds, so the earlier failure did
  // not stick to the target.
  target->DrawBitmap(own, nullptr, 1.0f, 0, nullptr);
  EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
  own->Release();
  foreign->Release();
  // The foreign bitmap is released before the target it came from.
  other->Release();
}

TEST_F(D2dTest, ResizedTargetShowsOnlyItsNewSize) {
  ID2D1Bitmap* full = PatternBitmap(target, kWidth, kHeight);
  target->BeginDraw();
  target->DrawBitmap(full, nullptr, 1.0f, 0, nullptr);
  // The whole 64×48 window now shows the pattern, which the checks below use to tell the old frame
  // from the new one.
  target->EndDraw(nullptr, nullptr);
  full->Release();

  D2D1_SIZE_U smaller{16, 8};
  EXPECT_EQ(target->Resize(&smaller), S_OK);
  IWICBitmap* wicBitmap = nullptr;
  // A freshly created WIC bitmap is read as zero in every byte, so the draw below paints
  // transparent black.
  wic->CreateBitmap(16, 8, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &wicBitmap);  // all zero
  ID2D1Bitmap* blank = nullptr;
  ASSERT_EQ(target->CreateBitmapFromWicBitmap(wicBitmap, nullptr, &blank), S_OK);
  target->BeginDraw();
  target->DrawBitmap(blank, nullptr, 1.0f, 0, nullptr);
  EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
  blank->Release();
  wicBitmap->Release();
  std::vector<uint32_t> pixels = WindowPixels(window.Host(), kWidth, kHeight);
  // (15,7) is the last pixel inside the new 16×8 size and is overwritten. Just to the right (16,7)
  // and just below (0,8), the old pattern remains, so the resize limits the presented area instead
  // of scaling the frame.
  EXPECT_EQ(pixels[7 * kWidth + 15], 0u);
  EXPECT_EQ(pixels[7 * kWidth + 16], Pattern(16, 7));
  EXPECT_EQ(pixels[8 * kWidth + 0], Pattern(0, 8));
}

}  // namespace
