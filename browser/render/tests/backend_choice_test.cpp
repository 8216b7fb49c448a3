// The browser's choice of back-end and its fall-back to GDI, and the same engine
// image painted through each back-end, all through a real browser object over the
// scripted engine.
#include <memory>

#include "engine_binding.h"
#include "platform/modules.h"
#include "render/d2d_renderer.h"
#include "render/d3d9_renderer.h"
#include "render/gdi_renderer.h"
#include "render_test_support.h"
#include "scripted_control.h"
#include "testing/virtual_clock_fixture.h"
#include "wke_browser.h"

namespace {

constexpr UINT kRepaintRequest = 0x0401;
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr uint32_t kSeed = 7;

enum class Backend { Gdi, Direct2D, Direct3D9, None };

const char* Name(Backend backend) {
  switch (backend) {
    case Backend::Gdi: return "GDI";
    case Backend::Direct2D: return "Direct2D";
    case Backend::Direct3D9: return "Direct3D 9";
    default: return "none";
  }
}

Backend BackendOf(const Renderer* renderer) {
  if (dynamic_cast<const GdiRenderer*>(renderer)) return Backend::Gdi;
  if (dynamic_cast<const D2DRenderer*>(renderer)) return Backend::Direct2D;
  if (dynamic_cast<const D3D9Renderer*>(renderer)) return Backend::Direct3D9;
  return Backend::None;
}

class BrowserRenderTest : public platform::testing::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    platform::SetModuleFolder(MODULE_DIR);
    platform::SetEngineModule("scripted");
    ASSERT_TRUE(control.Bind());
    BindEngineModule(LoadLibraryA("wke.dll"));
    control.ScriptedReset();
    comInitialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0;
    objectsBefore = platform::GraphicsObjectsAlive();
  }
  void TearDown() override {
    browser.reset();
    window.reset();
    EXPECT_EQ(platform::GraphicsObjectsAlive(), objectsBefore) << "graphics objects left unreleased";
    if (comInitialised) CoUninitialize();
    platform::SetModuleFolder(MODULE_DIR);
    VirtualClockTest::TearDown();
  }

  // A browser on a fresh host window; kind < 0 x means Create's own default.
  Backend CreateBrowser(bool giveKind, int kind = 0) {
    window = std::make_unique<graphics_test::HostWindow>(kWidth, kHeight);
    browser = std::make_unique<WkeBrowser>();
    bool created = giveKind ? browser->Create(window->Host(), static_cast<RendererKind>(kind))
                            : browser->Create(window->Host());
    EXPECT_TRUE(created);
    return BackendOf(browser->CurrentRenderer());
  }

  // Has the engine paint its whole image and the host window serve one repaint request.
  std::vector<uint32_t> PaintOnce() {
    control.ScriptedSetPaintSeed(browser->GetWebView(), kSeed);
    Engine().wkeSetDirty(browser->GetWebView(), true);
    SendMessageW(window->Host(), kRepaintRequest, 0, 0);
    return platform::testing::WindowPixels(window->Host(), kWidth, kHeight);
  }

  static uint32_t EnginePixel(int x, int y) { return ScriptedPatternPixel(x, y, kSeed); }

  ScriptedControl control;
  std::unique_ptr<graphics_test::HostWindow> window;
  std::unique_ptr<WkeBrowser> browser;
  bool comInitialised = false;
  int objectsBefore = 0;
};

TEST_F(BrowserRenderTest, KindChoosesTheBackend) {
  struct Case {
    bool giveKind;
    int kind;
    Backend expected;
  } cases[] = {
      {true, 0, Backend::Gdi},       {true, 1, Backend::Direct2D}, {true, 2, Backend::Direct3D9},
      {true, 7, Backend::Gdi},       {true, -1, Backend::Gdi},     {false, 0, Backend::Direct3D9},
  };
  for (const Case& c : cases) {
    Backend chosen = CreateBrowser(c.giveKind, c.kind);
    EXPECT_STREQ(Name(chosen), Name(c.expected)) << (c.giveKind ? "kind " + std::to_string(c.kind) : "no kind");
    browser.reset();
  }
}

TEST_F(BrowserRenderTest, MissingPiecesFallBackToGdiWhichStillPaints) {
  render_test::ModuleFolderWithout withoutDirect2D("libd2d1.so");
  render_test::ModuleFolderWithout withoutDirect3D("libd3d9.so");
  struct Case {
    const char* what;
    std::string folder;
    bool com;
    bool giveKind;
    int kind;
  } cases[] = {
      {"without D2d1.dll", withoutDirect2D.Path(), true, true, 1},
      {"without COM", MODULE_DIR, false, true, 1},
      {"without d3d9.dll", withoutDirect3D.Path(), true, false, 0},
  };
  for (const Case& c : cases) {
    platform::SetModuleFolder(c.folder);
    if (!c.com) CoUninitialize();
    EXPECT_STREQ(Name(CreateBrowser(c.giveKind, c.kind)), Name(Backend::Gdi)) << c.what;
    std::string where;
    EXPECT_EQ(render_test::DifferingPixels(PaintOnce(), kWidth, kHeight, EnginePixel, &where), 0) << c.what << where;
    browser.reset();
    if (!c.com) CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    platform::SetModuleFolder(MODULE_DIR);
  }
}

TEST_F(BrowserRenderTest, EveryBackendShowsTheEnginePixelsExactly) {
  std::vector<uint32_t> shown[3];
  for (int kind = 0; kind < 3; ++kind) {
    Backend chosen = CreateBrowser(true, kind);
    ASSERT_EQ(static_cast<int>(chosen), kind);
    shown[kind] = PaintOnce();
    std::string where;
    EXPECT_EQ(render_test::DifferingPixels(shown[kind], kWidth, kHeight, EnginePixel, &where), 0)
        << Name(chosen) << ": " << where;
    browser.reset();
  }
  EXPECT_TRUE(shown[0] == shown[1]);
  EXPECT_TRUE(shown[0] == shown[2]);
}

}  // namespace
