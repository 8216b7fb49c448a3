#include "render/d2d_renderer.h"

#include "platform/modules.h"
#include "render_test_support.h"

namespace {

using graphics_test::CompareSequences;
using graphics_test::HostWindow;
using render_test::FakeEngine;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class D2DRendererTest : public render_test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    FakeEngine::Bind(kWidth, kHeight);
  }
  void TearDown() override {
    renderer.Release();
    FakeEngine::Unbind();
    RendererTest::TearDown();
  }
  std::vector<std::string> Journal() { return platform::GraphicsJournal(); }

  HostWindow window{kWidth, kHeight};
  D2DRenderer renderer;
};

// One dirty frame, in the order the back-end makes its calls.
const std::vector<std::string> kFirstFrame = {
    "wkeIsDirty() -> 1",
    "IWICImagingFactory.CreateBitmap(64,48,2)",
    "IWICBitmap.Lock(0,0,64,48,3)",
    "IWICBitmapLock.GetDataPointer()",
    "wkePaint2(0)",
    "IWICBitmapLock.Release() -> 0",
    "ID2D1HwndRenderTarget.CreateBitmapFromWicBitmap(null)",
    "ID2D1HwndRenderTarget.BeginDraw()",
    "ID2D1HwndRenderTarget.DrawBitmap(null,1,0,null)",
    "ID2D1HwndRenderTarget.EndDraw() -> 0x00000000",
    "ID2D1Bitmap.Release() -> 0",
};

TEST_F(D2DRendererTest, InitMakesFactoriesAndTargetInTheWindowSize) {
  platform::StartGraphicsJournal();
  ASSERT_TRUE(renderer.Init(window.Host()));
  EXPECT_EQ(CompareSequences({"D2D1CreateFactory(0,0)", "ID2D1Factory.CreateHwndRenderTarget(64,48)",
                              "ID2D1HwndRenderTarget.Resize(64,48)"},
                             Journal()),
            "");
  EXPECT_NE(renderer.RenderTarget(), nullptr);
  EXPECT_EQ(renderer.WicBitmap(), nullptr);  // made by the first dirty paint
}

TEST_F(D2DRendererTest, DirtyPaintDrawsTheEngineImageIntoTheWindow) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  platform::StartGraphicsJournal();
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  EXPECT_EQ(CompareSequences(kFirstFrame, Journal()), "");
  std::string where;
  EXPECT_EQ(render_test::DifferingPixels(graphics_test::WindowPixels(window.Host(), kWidth, kHeight), kWidth, kHeight,
                                         FakeEngine::Pattern, &where),
            0)
      << where;
}

TEST_F(D2DRendererTest, CleanViewDoesNothingNotEvenTheLock) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  platform::StartGraphicsJournal();
  renderer.Paint(FakeEngine::View());
  EXPECT_EQ(CompareSequences({"wkeIsDirty() -> 0"}, Journal()), "");
}

TEST_F(D2DRendererTest, WicBitmapIsKeptForTheSameSizeAndRebuiltForANewOne) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  IWICBitmap* first = renderer.WicBitmap();
  ASSERT_NE(first, nullptr);

  platform::StartGraphicsJournal();
  renderer.Resize(kWidth, kHeight);
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  EXPECT_EQ(graphics_test::JournalWith({"IWICImagingFactory", "ID2D1HwndRenderTarget.Resize"}).size(), 0u);

  platform::StartGraphicsJournal();
  window.ResizeHost(40, 30);
  renderer.Resize(40, 30);
  FakeEngine::Bind(40, 30);
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  EXPECT_EQ(CompareSequences({"ID2D1HwndRenderTarget.Resize(40,30)", "IWICBitmap.Release() -> 0",
                              "IWICImagingFactory.CreateBitmap(40,30,2)", "IWICBitmap.Lock(0,0,40,30,3)"},
                             graphics_test::JournalWith({"IWICImagingFactory", "IWICBitmap.", "ID2D1HwndRenderTarget.Resize"})),
            "");
}

TEST_F(D2DRendererTest, WithoutComInitFailsAndReleaseReleasesNothingTwice) {
  CoUninitialize();
  comInitialised = false;
  platform::StartGraphicsJournal();
  EXPECT_FALSE(renderer.Init(window.Host()));
  renderer.Release();
  renderer.Release();
  EXPECT_EQ(CompareSequences({"D2D1CreateFactory(0,0)", "ID2D1Factory.Release() -> 0"}, Journal()), "");
}

TEST_F(D2DRendererTest, FailedRenderTargetReleasesBothFactoriesOnce) {
  platform::StartGraphicsJournal();
  EXPECT_FALSE(renderer.Init(reinterpret_cast<HWND>(0x7777)));  // not a window
  renderer.Release();
  EXPECT_EQ(CompareSequences({"D2D1CreateFactory(0,0)", "ID2D1Factory.CreateHwndRenderTarget(0,0)",
                              "ID2D1Factory.Release() -> 0", "IWICImagingFactory.Release() -> 0"},
                             Journal()),
            "");
}

TEST_F(D2DRendererTest, WithoutTheLibraryInitFails) {
  render_test::ModuleFolderWithout folder("libd2d1.so");
  platform::SetModuleFolder(folder.Path());
  platform::StartGraphicsJournal();
  EXPECT_FALSE(renderer.Init(window.Host()));
  EXPECT_TRUE(Journal().empty());
}

TEST_F(D2DRendererTest, ReleaseGivesBackEveryObjectInOrder) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  platform::StartGraphicsJournal();
  renderer.Release();
  renderer.Release();
  EXPECT_EQ(CompareSequences({"IWICBitmap.Release() -> 0", "ID2D1HwndRenderTarget.Release() -> 0",
                              "ID2D1Factory.Release() -> 0", "IWICImagingFactory.Release() -> 0"},
                             Journal()),
            "");
}

}  // namespace
