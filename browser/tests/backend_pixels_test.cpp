// Every back-end puts the engine's frame into the host window pixel for pixel, read
// back from the window as the screen shows it: over the stand-in's graphics modules
// on Linux, over the system's GDI, Direct2D and Direct3D 9 on Windows (under Wine).
// The host is a top-level window and, as in the program, a child window.
#include <string>
#include <vector>

#include "engine_binding.h"
#include "render/d2d_renderer.h"
#include "render/d3d9_renderer.h"
#include "render/gdi_renderer.h"
#include "test_support.h"
#include "testing/dib_section.h"
#include "testing/under_wine.h"
#include "wke_browser.h"

namespace {

using browser_test::BrowserTest;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr uint32_t kSeed = 9;

// The window's client pixels as 0x00RRGGBB (black where they cannot be read).
std::vector<uint32_t> ClientPixels(HWND window, int width, int height) {
  std::vector<uint32_t> pixels = platform::testing::WindowPixels(window, width, height);
  pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t& pixel : pixels) pixel &= 0x00FFFFFFu;
  return pixels;
}

int DifferingPixels(const std::vector<uint32_t>& pixels, std::string& first) {
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t want = ScriptedPatternPixel(x, y, kSeed) & 0x00FFFFFFu;
      uint32_t got = pixels[static_cast<size_t>(y) * kWidth + x];
      if (got != want && differing++ == 0)
        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) + " for " +
                std::to_string(want);
    }
  return differing;
}

RendererKind KindOf(Renderer* renderer) {
  if (dynamic_cast<D3D9Renderer*>(renderer)) return kRendererDirect3D9;
  if (dynamic_cast<D2DRenderer*>(renderer)) return kRendererDirect2D;
  return kRendererGdi;
}

struct Case {
  RendererKind kind;
  bool child;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const char* names[] = {"Gdi", "Direct2D", "Direct3D9"};
  return std::string(names[info.param.kind]) + (info.param.child ? "Child" : "TopLevel");
}

// The program's thread has COM (the toolkit starts it); Direct2D's bitmaps need it.
class BackendPixels : public BrowserTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    comStarted = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0;
  }
  void TearDown() override {
    if (comStarted) CoUninitialize();
    BrowserTest::TearDown();
  }
  bool comStarted = false;
};

// A plain child window, as the program's list box is to its form.
HWND MakeChild(HWND parent) {
  static bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = AsWide(u"BackendPixelsChild");
    return RegisterClassW(&windowClass) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, AsWide(u"BackendPixelsChild"), AsWide(u""), WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight,
                         parent, nullptr, nullptr, nullptr);
}

TEST_P(BackendPixels, WindowShowsTheEngineFrame) {
  // Wine 8 under Xvfb cannot show what Direct2D and Direct3D 9 draw into a child
  // window (it stays black; top-level windows come out exact); Windows itself is not
  // affected. Without the feature there is nothing to compare, so the case is skipped.
  // No setting of Wine 8 changes that: its software presenter (Direct3D renderer
  // "gdi") makes no device at all (no render target with processor access), and with
  // OpenGL, XComposite present or not, a child window's pixels stay out of GDI's reach.
  if (GetParam().child && GetParam().kind != kRendererGdi && platform::testing::UnderWine())
    GTEST_SKIP() << "Wine draws Direct2D and Direct3D 9 into child windows black under Xvfb";
  HWND top = MakeHostWindow(kWidth, kHeight);
  HWND host = top;
  if (GetParam().child) {
    host = MakeChild(top);
    ASSERT_NE(host, nullptr);
  }
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, GetParam().kind));
  ASSERT_EQ(KindOf(browser.CurrentRenderer()), GetParam().kind) << "the back-end did not start";
  control.ScriptedSetPaintSeed(browser.GetWebView(), kSeed);
  control.ScriptedSetPage("http://a.test/", "<p>page</p>");
  browser.LoadURL("http://a.test/");
  std::string first;
  // Painted once the repaint thread has been served and the frame has reached the window;
  // a real clock under load (Wine) may need more than a few seconds.
  EXPECT_TRUE(platform::testing::PumpMessagesUntil(
      [&] {
        return !PaintCalls().empty() &&
               DifferingPixels(ClientPixels(host, kWidth, kHeight), first) == 0;
      },
      10000))
      << "first differing pixel " << first;
  browser.Destroy();
}

INSTANTIATE_TEST_SUITE_P(AllBackEnds, BackendPixels,
                         ::testing::Values(Case{kRendererGdi, false}, Case{kRendererGdi, true},
                                           Case{kRendererDirect2D, false}, Case{kRendererDirect2D, true},
                                           Case{kRendererDirect3D9, false}, Case{kRendererDirect3D9, true}),
                         CaseName);

}  // namespace
