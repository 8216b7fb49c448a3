/*
 * Checks the Direct2D back-end through the graphics journal. Init makes the Direct2D factory, the
 * WIC imaging factory and a render target the size of the host window. Each dirty Paint locks a
 * WIC bitmap, lets the engine paint into it, turns it into a Direct2D bitmap and draws that into
 * the window. Release and the destructor each give every object back. The fixture binds the fake
 * engine to a 64x48 view and checks for leaked graphics objects after each test. Journaling starts
 * after any steps a test doesn't check, so each expected sequence holds only the calls under test.
 */
#include "render/d2d_renderer.h"

#include "platform/modules.h"
#include "render_test_support.h"

namespace {

using platform::testing::SameSequence;
using render_test::FakeEngine;

using D2DRendererTest = render_test::BackendTest<D2DRenderer>;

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

// The render target is made at the host's 64x48 client size and then resized to the same size.
// Only the Direct2D calls appear in the journal, yet the imaging factory also exists, since
// Release later gives it back.
TEST_F(D2DRendererTest, InitMakesFactoriesAndTargetInTheWindowSize) {
  platform::StartGraphicsJournal();
  ASSERT_TRUE(renderer.Init(window.Host()));
  EXPECT_TRUE(SameSequence(Journal(), {"D2D1CreateFactory(0,0)", "ID2D1Factory.CreateHwndRenderTarget(64,48)",
                                       "ID2D1HwndRenderTarget.Resize(64,48)"}));
  EXPECT_NE(renderer.RenderTarget(), nullptr);
  EXPECT_EQ(renderer.WicBitmap(), nullptr);  // made by the first dirty paint
}

TEST_F(D2DRendererTest, DirtyPaintDrawsTheEngineImageIntoTheWindow) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  // Journaling starts after Init, so the journal holds only the frame itself.
  platform::StartGraphicsJournal();
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  EXPECT_TRUE(SameSequence(Journal(), kFirstFrame));
  std::string where;
  // Every window pixel is read back and compared with Pattern, and up to three differing pixels
  // are named in the failure message.
  EXPECT_EQ(WindowDiffersFromView(&where), 0) << where;
}

TEST_F(D2DRendererTest, CleanViewDoesNothingNotEvenTheLock) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  // FakePaint2 cleared the dirty flag on the first paint. The second paint therefore sees
  // wkeIsDirty answer 0 and stops there, before any bitmap is locked.
  platform::StartGraphicsJournal();
  renderer.Paint(FakeEngine::View());
  EXPECT_TRUE(SameSequence(Journal(), {"wkeIsDirty() -> 0"}));
}

TEST_F(D2DRendererTest, WicBitmapIsKeptForTheSameSizeAndRebuiltForANewOne) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  IWICBitmap* first = renderer.WicBitmap();
  ASSERT_NE(first, nullptr);

  // Resizing to the current 64x48 must neither make a new WIC bitmap nor resize the target.
  platform::StartGraphicsJournal();
  renderer.Resize(render_test::kViewWidth, render_test::kViewHeight);
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  // The journal is filtered to the given names; zero entries shows that the bitmap and the target
  // were kept as they were.
  EXPECT_EQ(graphics_test::JournalWith({"IWICImagingFactory", "ID2D1HwndRenderTarget.Resize"}).size(), 0u);

  platform::StartGraphicsJournal();
  // The window, the renderer and the fake view all change to 40x30, so the locked area and the
  // engine's painted size agree.
  window.ResizeHost(40, 30);
  renderer.Resize(40, 30);
  FakeEngine::Bind(40, 30);
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  // The target is resized first; then the 64x48 bitmap is released, and a 40x30 bitmap is made and
  // locked.
  EXPECT_TRUE(
      SameSequence(graphics_test::JournalWith({"IWICImagingFactory", "IWICBitmap.", "ID2D1HwndRenderTarget.Resize"}),
                   {"ID2D1HwndRenderTarget.Resize(40,30)", "IWICBitmap.Release() -> 0",
                    "IWICImagingFactory.CreateBitmap(40,30,2)", "IWICBitmap.Lock(0,0,40,30,3)"}));
}

// Clearing comInitialised stops TearDown from uninitialising COM a second time. Init fails once
// the Direct2D factory exists and gives that factory back, so the two Release calls have nothing
// left to release.
TEST_F(D2DRendererTest, WithoutComInitFailsAndReleaseReleasesNothingTwice) {
  CoUninitialize();
  comInitialised = false;
  platform::StartGraphicsJournal();
  EXPECT_FALSE(renderer.Init(window.Host()));
  renderer.Release();
  renderer.Release();
  EXPECT_TRUE(SameSequence(Journal(), {"D2D1CreateFactory(0,0)", "ID2D1Factory.Release() -> 0"}));
}

TEST_F(D2DRendererTest, FailedRenderTargetReleasesBothFactoriesOnce) {
  platform::StartGraphicsJournal();
  // A handle that is no window gives the target a 0x0 size, and creating it fails. Both factories
  // are then released exactly once, with nothing more from the later Release.
  EXPECT_FALSE(renderer.Init(reinterpret_cast<HWND>(0x7777)));  // not a window
  renderer.Release();
  EXPECT_TRUE(SameSequence(Journal(), {"D2D1CreateFactory(0,0)", "ID2D1Factory.CreateHwndRenderTarget(0,0)",
                                       "ID2D1Factory.Release() -> 0", "IWICImagingFactory.Release() -> 0"}));
}

TEST_F(D2DRendererTest, WithoutTheLibraryInitFails) {
  // The module folder lacks the Direct2D library, so Init fails before making any journaled call.
  render_test::ModuleFolderWithout folder("libd2d1.so");
  platform::SetModuleFolder(folder.Path());
  platform::StartGraphicsJournal();
  EXPECT_FALSE(renderer.Init(window.Host()));
  EXPECT_TRUE(Journal().empty());
}

// Release gives back the bitmap, the target, the Direct2D factory and then the imaging factory;
// the second Release adds nothing.
TEST_F(D2DRendererTest, ReleaseGivesBackEveryObjectInOrder) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  platform::StartGraphicsJournal();
  renderer.Release();
  renderer.Release();
  EXPECT_TRUE(SameSequence(Journal(), {"IWICBitmap.Release() -> 0", "ID2D1HwndRenderTarget.Release() -> 0",
                                       "ID2D1Factory.Release() -> 0", "IWICImagingFactory.Release() -> 0"}));
}

// Journaling starts inside the scope, so only the destructor's calls are recorded. Their order
// differs from Release's: the target goes before the bitmap, and the imaging factory before the
// Direct2D factory.
TEST_F(D2DRendererTest, ARendererThatGoesWithoutReleaseGivesBackEveryObject) {
  {
    D2DRenderer dropped;
    ASSERT_TRUE(dropped.Init(window.Host()));
    FakeEngine::SetDirty(true);
    dropped.Paint(FakeEngine::View());
    platform::StartGraphicsJournal();
  }
  EXPECT_TRUE(SameSequence(Journal(), {"ID2D1HwndRenderTarget.Release() -> 0", "IWICBitmap.Release() -> 0",
                                       "IWICImagingFactory.Release() -> 0", "ID2D1Factory.Release() -> 0"}));
}

}  // namespace
