// The GDI back-end: its DIB section, the pixels it puts on the host window, and the
// layered-window update.
#include "engine_binding.h"
#include "message_pump.h"
#include "platform/compositor.h"
#include "render/gdi_renderer.h"
#include "test_support.h"
#include "wke_browser.h"

namespace {

using browser_test::BrowserTest;

// Drops the alpha byte and reorders the channels for `RGB`, which puts red in the low byte. For
// example, 0xFF102030 gives `RGB(0x10, 0x20, 0x30)`.
COLORREF AsColorref(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

TEST(GdiBufferInfo, TopDownThirtyTwoBits) {
  // The negative height marks a top-down section, so row 0 is the top row. The image size is 300 ×
  // 200 × 4 = 240000 bytes, and every colour-table entry is zero.
  GdiRenderer::BufferInfo info = GdiRenderer::MakeBufferInfo(300, 200);
  EXPECT_EQ(info.header.biSize, 40u);
  EXPECT_EQ(info.header.biWidth, 300);
  EXPECT_EQ(info.header.biHeight, -200);
  EXPECT_EQ(info.header.biPlanes, 1);
  EXPECT_EQ(info.header.biBitCount, 32);
  EXPECT_EQ(info.header.biCompression, BI_RGB);
  EXPECT_EQ(info.header.biSizeImage, 240000u);
  for (const RGBQUAD& colour : info.colours)
    EXPECT_EQ(colour.rgbBlue | colour.rgbGreen | colour.rgbRed | colour.rgbReserved, 0);
}

class GdiRendererTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    host = MakeHostWindow(300, 200);
    view = Engine().wkeCreateWebView();
    Engine().wkeResize(view, 300, 200);
    // Starts each test with a clean view, so `Paint` does nothing unless a test marks the view
    // dirty.
    Engine().wkeSetDirty(view, false);
    // Resets the log so `PaintCalls` counts only paints made by the test.
    control.ScriptedClearCalls();
  }
  void TearDown() override {
    renderer.Release();
    Engine().wkeDestroyWebView(view);
    BrowserTest::TearDown();
  }
  int Paints() { return static_cast<int>(PaintCalls().size()); }

  HWND host = nullptr;
  wkeWebView view = nullptr;
  GdiRenderer renderer;
};

TEST_F(GdiRendererTest, CleanViewBuildsNothing) {
  ASSERT_TRUE(renderer.Init(host));
  EXPECT_EQ(renderer.Width(), 300);
  EXPECT_EQ(renderer.Height(), 200);
  // `Init` alone builds no DIB section. A `Paint` of a clean view neither builds one nor asks the
  // engine to paint.
  renderer.Paint(view);
  EXPECT_EQ(renderer.Bitmap(), nullptr);
  EXPECT_EQ(renderer.Pixels(), nullptr);
  EXPECT_EQ(Paints(), 0);
}

TEST_F(GdiRendererTest, KeepsItsSectionForTheSameSizeAndReplacesItAfterANewOne) {
  ASSERT_TRUE(renderer.Init(host));
  Engine().wkeSetDirty(view, true);
  renderer.Paint(view);
  HBITMAP first = renderer.Bitmap();
  ASSERT_NE(first, nullptr);
  BITMAP described{};
  ASSERT_NE(GetObjectW(first, sizeof described, &described), 0);
  EXPECT_EQ(described.bmWidth, 300);
  // The renderer's `Pixels` is the section's own bit pointer, so the engine paints straight into
  // the bitmap.
  EXPECT_EQ(described.bmBits, renderer.Pixels());
  EXPECT_EQ(Paints(), 1);

  // Resizing to the same 300 × 200 keeps the section, so the next paint reuses it.
  renderer.Resize(300, 200);
  Engine().wkeSetDirty(view, true);
  renderer.Paint(view);
  EXPECT_EQ(renderer.Bitmap(), first);
  EXPECT_EQ(Paints(), 2);

  renderer.Resize(320, 240);
  // A new size drops the pixel pointer at once, before any paint.
  EXPECT_EQ(renderer.Pixels(), nullptr);
  Engine().wkeResize(view, 320, 240);
  // No `wkeSetDirty` call here; the size change alone is enough for this `Paint` to build a
  // section.
  renderer.Paint(view);
  HBITMAP second = renderer.Bitmap();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  ASSERT_NE(GetObjectW(second, sizeof described, &described), 0);
  EXPECT_EQ(described.bmWidth, 320);
  // `GetObjectW` failing on the old handle shows that the old section was deleted when it was
  // replaced.
  EXPECT_EQ(GetObjectW(first, sizeof described, &described), 0);  // deleted
}

TEST_F(GdiRendererTest, EnginePatternReachesTheWindow) {
  ASSERT_TRUE(renderer.Init(host));
  control.ScriptedSetPaintSeed(view, 40);
  Engine().wkeSetDirty(view, true);
  renderer.Paint(view);
  HDC dc = GetDC(host);
  // Samples two opposite corners and one inner point of the window. Each must show the engine's
  // pattern for seed 40.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{299, 199}, std::pair{123, 45}})
    EXPECT_EQ(GetPixel(dc, x, y), AsColorref(ScriptedPatternPixel(x, y, 40))) << x << "," << y;
  ReleaseDC(host, dc);
}

TEST_F(GdiRendererTest, ReleaseGivesBackTheDeviceObjects) {
  ASSERT_TRUE(renderer.Init(host));
  Engine().wkeSetDirty(view, true);
  renderer.Paint(view);
  HBITMAP bitmap = renderer.Bitmap();
  renderer.Release();
  EXPECT_EQ(renderer.Bitmap(), nullptr);
  EXPECT_EQ(renderer.MemoryDc(), nullptr);
  BITMAP described{};
  // After `Release` the old bitmap handle no longer names an object.
  EXPECT_EQ(GetObjectW(bitmap, sizeof described, &described), 0);
  renderer.Release();  // twice is harmless
}

using BrowserPaintTest = BrowserTest;

TEST_F(BrowserPaintTest, LoadedPageIsPaintedByTheRepaintThread) {
  HWND host = MakeHostWindow(300, 200);
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  control.ScriptedSetPaintSeed(browser.GetWebView(), 7);
  control.ScriptedSetPage("http://a.test/", "<p>page</p>");
  browser.LoadURL("http://a.test/");
  // Waits up to 1000 ms for the first recorded paint. The load itself is what marks the view
  // dirty.
  ASSERT_TRUE(platform::testing::PumpMessagesUntil(
      [&] { return !PaintCalls().empty(); }, 1000));
  HDC dc = GetDC(host);
  EXPECT_EQ(GetPixel(dc, 17, 33), AsColorref(ScriptedPatternPixel(17, 33, 7)));
  ReleaseDC(host, dc);
  browser.Destroy();
}

// Reads the layered window's surface from the stand-in's compositor, which Windows
// does not show.
#ifndef _WIN32
TEST_F(BrowserPaintTest, PaintUpdatedForASmallAreaUpdatesTheWholeLayeredWindow) {
  HWND host = MakeHostWindow(300, 200);
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi, Transparency::Layered));
  SendMessageW(host, WM_SIZE, 0, MAKELPARAM(300, 200));
  control.ScriptedSetPaintSeed(browser.GetWebView(), 3);
  // The engine reports only a 2 × 2 area at (5, 5), but the check below covers points far outside
  // it.
  EXPECT_EQ(control.ScriptedRaisePaintUpdated(browser.GetWebView(), 5, 5, 2, 2), 0);
  bool found = false;
  platform::ForEachVisibleWindow([&](const platform::VisibleWindow& shown) {
    if (shown.window != host) return;
    found = true;
    EXPECT_EQ(shown.blend, platform::Blend::PerPixelAlpha);
    ASSERT_EQ(shown.surface.width, 300);
    ASSERT_EQ(shown.surface.height, 200);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{6, 6}, std::pair{299, 199}, std::pair{150, 20}})
      EXPECT_EQ(shown.surface.pixels[y * shown.surface.stride + x], ScriptedPatternPixel(x, y, 3)) << x << "," << y;
  });
  EXPECT_TRUE(found);
  browser.Destroy();
}
#endif

}  // namespace
