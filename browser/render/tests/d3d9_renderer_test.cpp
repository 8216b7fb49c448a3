/*
 * Checks the Direct3D 9 back-end through the graphics journal. Init creates the Direct3D object
 * and a device, then resets the device to the client size. Each Paint first tests the device's
 * cooperative level. When there is no texture, Paint makes a 64x48 one and sets the view dirty so
 * the engine paints it whole. Paint then locks the texture for wkePaint2, clears the target, draws
 * a textured strip of two triangles and presents. A control entry point of the loaded d3d9 module
 * lets tests refuse hardware vertex processing, lose all devices and restore the display. While
 * the device is lost the texture is dropped and nothing is drawn until a reset succeeds.
 */
#include "render/d3d9_renderer.h"

#include "platform/modules.h"
#include "render_test_support.h"

namespace {

using graphics_test::HostWindow;
using platform::testing::SameSequence;
using render_test::FakeEngine;
using render_test::kViewHeight;
using render_test::kViewWidth;

// Adds the module's control entry point to the common back-end fixture. TearDown undoes every
// setting a test can change through it.
class D3D9RendererTest : public render_test::BackendTest<D3D9Renderer> {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A missing library or entry point leaves control null, which fails SetUp. TearDown checks for
    // null before calling it.
    HMODULE library = LoadLibraryA("d3d9.dll");
    control = reinterpret_cast<D3D9SoftwareControlProc>(GetProcAddress(library, "D3D9SoftwareControl"));
    ASSERT_NE(control, nullptr);
  }
  void TearDown() override {
    renderer.Release();  // before the display comes back, as the test left it
    // Both settings are reset after every test, whether or not the test changed them, so a lost
    // display or refused hardware never carries into a later test.
    if (control != nullptr) {
      control(kD3D9ControlRestoreDisplay, 0);
      control(kD3D9ControlRefuseHardwareVertexProcessing, 0);
    }
    BackendTest::TearDown();
  }

  D3D9SoftwareControlProc control = nullptr;
};

// The texture's rows are 64-byte aligned: 64 pixels make 256 bytes, the pitch that
// wkePaint2 is given below.

// The drawing half of every frame: clear, one strip of two triangles, present.
const std::vector<std::string> kDrawing = {
    "IDirect3DDevice9.Clear(0,0x3,0xFF808040,1,0)",
    "IDirect3DDevice9.BeginScene()",
    "IDirect3DDevice9.SetTexture(0,texture)",
    "IDirect3DDevice9.SetFVF(0x104)",
    "IDirect3DDevice9.SetRenderState(27,1)",
    "IDirect3DDevice9.SetRenderState(207,5)",
    "IDirect3DDevice9.SetRenderState(20,6)",
    "IDirect3DDevice9.DrawPrimitiveUP(5,2,24)",
    "IDirect3DDevice9.EndScene()",
    "IDirect3DDevice9.Present() -> 0x00000000",
};

// Joins two journal sequences by value, so the shared kDrawing can follow different frame openings
// without being changed.
std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A frame that starts without a texture makes the texture and sets the view dirty. The engine then
// paints everything through the locked rectangle at the texture's 256-byte pitch, before the
// drawing half runs.
const std::vector<std::string> kNewTextureFrame = Then(
    {
        "IDirect3DDevice9.TestCooperativeLevel() -> 0x00000000",
        "IDirect3DDevice9.CreateTexture(64,48,1,0x200,22,0) -> 0x00000000",
        "wkeSetDirty(1)",
        "wkeIsDirty() -> 1",
        "IDirect3DTexture9.LockRect(0,null,0x2000)",
        "wkePaint2(256)",
        "IDirect3DTexture9.UnlockRect(0)",
    },
    kDrawing);

// Reset follows device creation at once and brings the device to the host's 64x48 client size.
TEST_F(D3D9RendererTest, InitMakesTheDeviceAndResetsItToTheClientSize) {
  platform::StartGraphicsJournal();
  ASSERT_TRUE(renderer.Init(window.Host()));
  EXPECT_TRUE(SameSequence(Journal(), {"Direct3DCreate9(0x80000020)", "IDirect3D9.CreateDevice(0,1,0x52) -> 0x00000000",
                                       "IDirect3DDevice9.Reset(64,48) -> 0x00000000"}));
}

// A 640x480 host shows the mapping: x runs from -0.5 to 639.5 and y from -0.5 to 479.5, which puts
// each texel on its pixel's centre. The vertices are top-left, top-right, bottom-left and
// bottom-right, as a strip needs, with u and v running from 0 to 1.
TEST_F(D3D9RendererTest, VerticesCoverTheWindowWithAHalfPixelOffset) {
  HostWindow large(640, 480);
  ASSERT_TRUE(renderer.Init(large.Host()));
  const D3D9Renderer::Vertex expected[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                            {639.5f, -0.5f, 0, 1, 1, 0},
                                            {-0.5f, 479.5f, 0, 1, 0, 1},
                                            {639.5f, 479.5f, 0, 1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    const D3D9Renderer::Vertex& v = renderer.Vertices()[i];
    EXPECT_EQ(v.x, expected[i].x) << i;
    EXPECT_EQ(v.y, expected[i].y) << i;
    EXPECT_EQ(v.z, 0.0f) << i;
    EXPECT_EQ(v.rhw, 1.0f) << i;
    EXPECT_EQ(v.u, expected[i].u) << i;
    EXPECT_EQ(v.v, expected[i].v) << i;
  }
}

// With hardware vertex processing refused, the first CreateDevice (0x52) fails and a second one
// with 0x32 succeeds, leaving a usable device.
TEST_F(D3D9RendererTest, SoftwareDeviceIsTriedWhenHardwareIsRefused) {
  control(kD3D9ControlRefuseHardwareVertexProcessing, 1);
  platform::StartGraphicsJournal();
  ASSERT_TRUE(renderer.Init(window.Host()));
  EXPECT_TRUE(SameSequence(
      graphics_test::JournalWith({"IDirect3D9.CreateDevice"}),
      {"IDirect3D9.CreateDevice(0,1,0x52) -> 0x8876086A", "IDirect3D9.CreateDevice(0,1,0x32) -> 0x00000000"}));
  EXPECT_NE(renderer.Device(), nullptr);
}

// The view starts clean, yet the whole view is painted, because the back-end sets the view dirty
// right after making the texture.
TEST_F(D3D9RendererTest, FirstFrameMakesTheTextureAndPaintsTheWholeView) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  platform::StartGraphicsJournal();
  renderer.Paint(FakeEngine::View());  // clean, but a new texture asks for everything
  EXPECT_TRUE(SameSequence(Journal(), kNewTextureFrame));
  std::string where;
  EXPECT_EQ(WindowDiffersFromView(&where), 0) << where;
}

TEST_F(D3D9RendererTest, CleanViewFrameStillDrawsTheOldTexture) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  renderer.Paint(FakeEngine::View());
  // Something else covers the window; the next frame must bring the view back.
  HDC dc = GetDC(window.Host());
  // GDI paints over the client area, so only a real redraw can pass the pixel check below.
  RECT all{0, 0, kViewWidth, kViewHeight};
  FillSolidRect(dc, &all, RGB(1, 2, 3));
  ReleaseDC(window.Host(), dc);
  platform::StartGraphicsJournal();
  renderer.Paint(FakeEngine::View());
  EXPECT_TRUE(SameSequence(
      Journal(), Then({"IDirect3DDevice9.TestCooperativeLevel() -> 0x00000000", "wkeIsDirty() -> 0"}, kDrawing)));
  EXPECT_EQ(WindowDiffersFromView(), 0);
}

// The device-loss cycle, one frame per line of expectations.
TEST_F(D3D9RendererTest, NoFrameWhileLostAndAFullRepaintAfterTheReset) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  renderer.Paint(FakeEngine::View());
  // From here on, every device's TestCooperativeLevel answers with a non-zero code until the
  // display is restored.
  control(kD3D9ControlLoseDevices, 0);

  platform::StartGraphicsJournal();
  // First lost frame: the texture is released and nothing is drawn.
  renderer.Paint(FakeEngine::View());
  EXPECT_TRUE(SameSequence(
      Journal(), {"IDirect3DDevice9.TestCooperativeLevel() -> 0x88760868", "IDirect3DTexture9.Release() -> 0"}));
  EXPECT_EQ(renderer.Texture(), nullptr);

  platform::StartGraphicsJournal();
  FakeEngine::SetDirty(true);
  // Second lost frame: the engine isn't asked even though the view is dirty, so the flag stays set
  // and the update waits.
  renderer.Paint(FakeEngine::View());
  EXPECT_TRUE(SameSequence(Journal(), {"IDirect3DDevice9.TestCooperativeLevel() -> 0x88760868"}));
  EXPECT_TRUE(FakeEngine::Dirty());

  control(kD3D9ControlRestoreDisplay, 0);
  FakeEngine::SetDirty(false);
  // After the restore, TestCooperativeLevel answers a different code, and the device is reset
  // before an ordinary new-texture frame. That frame sets the view dirty again even though the
  // test cleared it.
  platform::StartGraphicsJournal();
  renderer.Paint(FakeEngine::View());
  std::vector<std::string> expected = kNewTextureFrame;
  expected[0] = "IDirect3DDevice9.TestCooperativeLevel() -> 0x88760869";
  expected.insert(expected.begin() + 1, "IDirect3DDevice9.Reset(64,48) -> 0x00000000");
  EXPECT_TRUE(SameSequence(Journal(), expected));
}

// When CreateDevice reports a loss at creation, Init still answers true but holds no device. Paint
// and Resize then make no journaled call.
TEST_F(D3D9RendererTest, DeviceLostAtCreationCountsAsSuccessAndDrawsNothing) {
  control(kD3D9ControlLoseDevices, 0);
  platform::StartGraphicsJournal();
  ASSERT_TRUE(renderer.Init(window.Host()));
  EXPECT_EQ(renderer.Device(), nullptr);
  FakeEngine::SetDirty(true);
  renderer.Paint(FakeEngine::View());
  renderer.Resize(kViewWidth, kViewHeight);
  EXPECT_TRUE(
      SameSequence(Journal(), {"Direct3DCreate9(0x80000020)", "IDirect3D9.CreateDevice(0,1,0x52) -> 0x88760868"}));
}

// Resize releases the texture and resets the device even for an unchanged size, so the next Paint
// makes a new texture.
TEST_F(D3D9RendererTest, ResizeDropsTheTextureAndResetsTheDevice) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  renderer.Paint(FakeEngine::View());
  platform::StartGraphicsJournal();
  renderer.Resize(kViewWidth, kViewHeight);  // also for the same size
  EXPECT_TRUE(
      SameSequence(Journal(), {"IDirect3DTexture9.Release() -> 0", "IDirect3DDevice9.Reset(64,48) -> 0x00000000"}));
  EXPECT_EQ(renderer.Texture(), nullptr);
}

// The module folder lacks the Direct3D 9 library, so Init fails.
TEST_F(D3D9RendererTest, WithoutTheLibraryInitFails) {
  render_test::ModuleFolderWithout folder("libd3d9.so");
  platform::SetModuleFolder(folder.Path());
  EXPECT_FALSE(renderer.Init(window.Host()));
}

// Release gives back the texture, the device and then the Direct3D object; the second Release adds
// nothing.
TEST_F(D3D9RendererTest, ReleaseGivesBackEveryObjectInOrder) {
  ASSERT_TRUE(renderer.Init(window.Host()));
  renderer.Paint(FakeEngine::View());
  platform::StartGraphicsJournal();
  renderer.Release();
  renderer.Release();
  EXPECT_TRUE(SameSequence(
      Journal(), {"IDirect3DTexture9.Release() -> 0", "IDirect3DDevice9.Release() -> 0", "IDirect3D9.Release() -> 0"}));
}

// The destructor releases the objects in the same order as Release.
TEST_F(D3D9RendererTest, ARendererThatGoesWithoutReleaseGivesBackEveryObject) {
  {
    D3D9Renderer dropped;
    ASSERT_TRUE(dropped.Init(window.Host()));
    dropped.Paint(FakeEngine::View());
    platform::StartGraphicsJournal();
  }
  EXPECT_TRUE(SameSequence(
      Journal(), {"IDirect3DTexture9.Release() -> 0", "IDirect3DDevice9.Release() -> 0", "IDirect3D9.Release() -> 0"}));
}

}  // namespace
