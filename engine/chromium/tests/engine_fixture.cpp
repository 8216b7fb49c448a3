/*
 * Keeps one loaded engine module, one local HTTP server and one 640 x 480 view in static members
 * shared by a suite's tests. SetUpTestSuite loads and initializes the module only when none is
 * loaded. If loading fails, no view is made, and SetUp then stops every test. Loads wait by
 * pumping window messages until the engine and the page itself both report that the load is done.
 */
#include "engine_fixture.h"

EngineModule EngineFixture::wke;
std::unique_ptr<platform::testing::LocalHttpServer> EngineFixture::server;
wkeWebView EngineFixture::view = nullptr;

void EngineFixture::SetUpTestSuite() {
  if (!wke.library) {
    std::string missing;
    if (!wke.Load(missing)) {
      ADD_FAILURE() << "engine module: " << missing;
      return;
    }
    wke.wkeInitialize();
  }
  if (!server) server = std::make_unique<platform::testing::LocalHttpServer>();
  if (!view) {
    view = wke.wkeCreateWebView();
    if (view) wke.wkeResize(view, 640, 480);
  }
}

// Each suite ends its engine, so that the suites of one run never share a Chromium.
void EngineFixture::TearDownTestSuite() {
  // The view is destroyed before Unload closes the module that holds its code.
  if (view && wke.wkeDestroyWebView) wke.wkeDestroyWebView(view);
  view = nullptr;
  wke.Unload();
  server.reset();
}

void EngineFixture::SetUp() {
  ASSERT_NE(wke.library, nullptr);
  ASSERT_NE(view, nullptr) << "no view: Chromium did not start";
}

bool EngineFixture::LoadAndWait(const std::string& url, int timeoutMs) {
  wke.wkeLoadURLW(view, Widen(url).c_str());
  return WaitForUrl(url, timeoutMs);
}

bool EngineFixture::WaitForUrl(const std::string& url, int timeoutMs) {
  return PumpUntil(
      [&] {
        // Besides the engine's loading flags, the page's href must equal url exactly, and its
        // readyState must be complete.
        return wke.wkeIsLoadingCompleted(view) && !wke.wkeIsLoading(view) &&
               RunText("window.location.href") == url && RunText("document.readyState") == "complete";
      },
      timeoutMs);
}

std::string EngineFixture::RunText(const std::string& script) {
  jsValue v = wke.wkeRunJSW(view, Widen(script).c_str());
  return Narrow(wke.wkeJSToTempStringW(nullptr, v));
}

int EngineFixture::RunInt(const std::string& script) {
  jsValue v = wke.wkeRunJSW(view, Widen(script).c_str());
  return wke.wkeJSToInt(nullptr, v);
}
