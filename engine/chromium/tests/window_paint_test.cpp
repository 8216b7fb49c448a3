// The chromium module behind the program's own browser object: a real WkeBrowser
// hosts a view in a child window, paints it through each back-end, and keeps
// answering when Chromium is gone or was never there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine_module.h"
#include "engine_binding.h"
#include "engine_setup.h"
#include "graphics_test_support.h"
#include "platform/modules.h"
#include "process_watch.h"
#include "render/d2d_renderer.h"
#include "render/d3d9_renderer.h"
#include "render/gdi_renderer.h"
#include "testing/local_http_server.h"
#include "win/com.h"
#include "wke_browser.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

const char kRedBlockPage[] = R"(<!DOCTYPE html><html><head><title>red</title></head>
<body style="margin:0;background:#fff">
<div style="position:absolute;left:40px;top:30px;width:100px;height:60px;background:#f00"></div>
</body></html>)";

const char* BackendName(const Renderer* renderer) {
  if (dynamic_cast<const GdiRenderer*>(renderer)) return "GDI";
  if (dynamic_cast<const D2DRenderer*>(renderer)) return "Direct2D";
  if (dynamic_cast<const D3D9Renderer*>(renderer)) return "Direct3D 9";
  return "none";
}

// The program's set-up: the chromium module as "wke.dll", the engine started the
// way start-up starts it, COM on the user-interface thread for Direct2D.
class ChromiumWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetModuleFolder(MODULE_DIR);
    platform::SetEngineModule("chromium");
    comInitialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0;
  }
  void TearDown() override {
    browser.reset();
    window.reset();
    if (comInitialised) CoUninitialize();
  }

  bool CreateBrowser(RendererKind kind) {
    window = std::make_unique<graphics_test::HostWindow>(kWidth, kHeight);
    browser = std::make_unique<WkeBrowser>();
    return browser->Create(window->Host(), kind);
  }
  std::string RunText(const std::string& script) { return JsValueToText(browser->GlobalExec(), browser->RunJS(script)); }
  bool LoadAndWait(const std::string& url) {
    browser->LoadURL(url);
    return PumpUntil([&] { return browser->IsLoadingCompleted() && RunText("window.location.href") == url; }, 15000);
  }
  uint32_t WindowPixel(int x, int y) {
    return platform::testing::WindowPixels(window->Host(), kWidth, kHeight)[y * kWidth + x] & 0xFFFFFF;
  }

  platform::testing::LocalHttpServer server;
  std::unique_ptr<graphics_test::HostWindow> window;
  std::unique_ptr<WkeBrowser> browser;
  bool comInitialised = false;
};

TEST_F(ChromiumWindowTest, RedBlockReachesTheWindowThroughEveryBackend) {
  InitializeEngine();
  server.Route("/red", kRedBlockPage);
  struct Point {
    int x, y;
    uint32_t rgb;
  } points[] = {
      {40, 30, 0xFF0000}, {139, 89, 0xFF0000}, {90, 60, 0xFF0000},
      {39, 30, 0xFFFFFF}, {140, 89, 0xFFFFFF}, {90, 91, 0xFFFFFF}, {300, 180, 0xFFFFFF},
  };
  struct Case {
    RendererKind kind;
    const char* backend;
  } cases[] = {{kRendererGdi, "GDI"}, {kRendererDirect2D, "Direct2D"}, {kRendererDirect3D9, "Direct3D 9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backend);
    ASSERT_TRUE(CreateBrowser(c.kind)) << "no view: Chromium did not start";
    EXPECT_STREQ(BackendName(browser->CurrentRenderer()), c.backend);
    ASSERT_TRUE(LoadAndWait(server.Url("/red")));
    // The repaint thread asks, the window procedure sizes the view to the window and
    // paints: nothing but pumping the test thread's messages is needed.
    bool painted = PumpUntil(
        [&] {
          for (const Point& p : points)
            if (WindowPixel(p.x, p.y) != p.rgb) return false;
          return true;
        },
        10000);
    EXPECT_TRUE(painted);
    for (const Point& p : points)
      EXPECT_EQ(WindowPixel(p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
    EXPECT_EQ(browser->GetWidth(), kWidth);
    EXPECT_EQ(browser->GetHeight(), kHeight);
    browser.reset();
    window.reset();
  }
}

// Chromium killed under a running browser: every call answers at once with its empty
// answer and the window goes on serving its messages.
TEST_F(ChromiumWindowTest, KilledChromiumLeavesTheBrowserAnsweringAndTheWindowPumping) {
  InitializeEngine();
  server.Route("/red", kRedBlockPage);
  ASSERT_TRUE(CreateBrowser(kRendererGdi));
  ASSERT_TRUE(LoadAndWait(server.Url("/red")));
  EXPECT_EQ(browser->GetTitle(), "red");
  ASSERT_TRUE(PumpUntil([&] { return WindowPixel(90, 60) == 0xFF0000u; }, 10000)) << "never painted";
  pid_t chromium = process_watch::ChromiumChildOf(getpid());
  ASSERT_GT(chromium, 0);
  ASSERT_EQ(kill(chromium, SIGKILL), 0);
  ASSERT_TRUE(PumpUntil([&] { return browser->RunJS("1") == 0; }, 5000)) << "calls still reach a dead Chromium";

  struct Call {
    const char* what;
    std::function<bool()> empty;
  } calls[] = {
      {"RunJS", [&] { return RunText("document.title").empty(); }},
      {"GetTitle", [&] { return browser->GetTitle().empty(); }},
      {"GetCookie", [&] { return browser->GetCookie().empty(); }},
      {"CanGoBack", [&] { return !browser->CanGoBack(); }},
      {"GoBack", [&] { return !browser->GoBack(); }},
      {"LoadURL", [&] { browser->LoadURL(server.Url("/red")); return !browser->IsLoading(); }},
      {"Reload", [&] { browser->Reload(); return !browser->IsLoading(); }},
      {"PostURL", [&] { browser->PostURL(server.Url("/red"), ByteBuffer{'a', '=', '1', 0}); return true; }},
      {"GetContentWidth", [&] { return browser->GetContentWidth() == 0; }},
  };
  for (const Call& call : calls) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(call.empty()) << call.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << call.what << " waited";
  }
  EXPECT_FALSE(browser->IsLoadingCompleted() && !browser->IsLoadingFailed()) << "a load succeeded without Chromium";
  // Painting goes on with the last image; input and repaint requests are served.
  SendMessageW(window->Host(), kRepaintRequest, 0, 0);
  EXPECT_EQ(WindowPixel(90, 60), 0xFF0000u);
  PostMessageW(window->Host(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  PostMessageW(window->Host(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  PostMessageW(window->Host(), WM_USER + 77, 0, 0);
  bool served = PumpUntil([&] {
    MSG left;
    return !PeekMessageW(&left, window->Host(), 0, 0, PM_NOREMOVE);
  }, 3000);
  EXPECT_TRUE(served);
  EXPECT_TRUE(IsWindow(window->Host()));
}

// No Chromium where the setting points: start, view and every call fail cleanly.
TEST_F(ChromiumWindowTest, MissingChromiumFailsTheViewAndEveryCallAnswersEmpty) {
  setenv("PROMO_CHROMIUM", "/nonexistent/chromium", 1);
  auto start = std::chrono::steady_clock::now();
  InitializeEngine();
  window = std::make_unique<graphics_test::HostWindow>(kWidth, kHeight);
  browser = std::make_unique<WkeBrowser>();
  EXPECT_FALSE(browser->Create(window->Host(), kRendererDirect2D));
  EXPECT_EQ(browser->GetWebView(), nullptr);
  browser->LoadURL(server.Url("/red"));
  EXPECT_EQ(browser->RunJS("1+1"), 0);
  EXPECT_EQ(browser->GetTitle(), "");
  EXPECT_FALSE(browser->IsLoading());
  EXPECT_EQ(Engine().wkeCreateWebView(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The window keeps its own procedure and serves messages.
  PostMessageW(window->Host(), WM_USER + 77, 0, 0);
  EXPECT_TRUE(PumpUntil([&] {
    MSG left;
    return !PeekMessageW(&left, window->Host(), 0, 0, PM_NOREMOVE);
  }, 3000));
  EXPECT_EQ(server.Requests().size(), 0u);
  unsetenv("PROMO_CHROMIUM");
}

}  // namespace
