// The script round trip (run a script, read its value as text) through the browser
// object on the Chromium engine, through the bare engine contract, and through
// Playwright with the same Chromium on the same page, which node times in its own
// loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "benchmarks.h"
#include "browser/engine_binding.h"
#include "browser/message_pump.h"
#include "browser/text_conversion.h"
#include "browser/wke_browser.h"
#include "graphics_test_support.h"

namespace bench {
namespace {

const char kScript[] = "document.getElementsByTagName('a').length";
const char16_t kWideScript[] = u"document.getElementsByTagName('a').length";
constexpr int kSettleMs = 1500;

// One browser on the script page, made by the first round trip that needs it.
WkeBrowser* ScriptBrowser() {
  static WkeBrowser* browser = []() -> WkeBrowser* {
    if (!StartChromium()) return nullptr;
    static graphics_test::HostWindow window(kViewWidth, kViewHeight);
    auto* made = new WkeBrowser();
    if (!made->Create(window.Host(), kRendererDirect2D)) return nullptr;
    made->LoadURL(SiteUrl("/bench"));
    const double deadline = MonotonicMs() + 30000;
    while (!(made->IsLoadingCompleted() && !made->IsLoading()) && MonotonicMs() < deadline) WaitWithMessages(10);
    // The frames of the load are still being decoded and painted for a while.
    WaitWithMessages(kSettleMs);
    return made;
  }();
  return browser;
}

void BM_ScriptRoundTripBrowser(benchmark::State& state) {
  WkeBrowser* browser = ScriptBrowser();
  if (browser == nullptr) {
    state.SkipWithError("the Chromium engine did not start");
    return;
  }
  std::string text;
  for (auto _ : state) {
    text = JsValueToText(0, browser->RunJS(kScript));
    benchmark::DoNotOptimize(text);
  }
  if (text != "3") state.SkipWithError(("unexpected value " + text).c_str());
}

void BM_ScriptRoundTripContract(benchmark::State& state) {
  WkeBrowser* browser = ScriptBrowser();
  if (browser == nullptr) {
    state.SkipWithError("the Chromium engine did not start");
    return;
  }
  wkeWebView view = browser->GetWebView();
  const char16_t* text = nullptr;
  for (auto _ : state) {
    jsValue value = Engine().wkeRunJSW(view, kWideScript);
    text = Engine().wkeJSToTempStringW(nullptr, value);
    benchmark::DoNotOptimize(text);
  }
  if (text == nullptr || text[0] != u'3' || text[1] != 0) state.SkipWithError("unexpected value");
}

// The conversions that the browser object adds to the contract's round trip (the
// script to UTF-16, the value's text back to GBK), here with no engine call between.
void BM_ScriptTextConversion(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    ByteBuffer wide = TextToWide(kScript);
    benchmark::DoNotOptimize(wide.data());
    text = WideStringToText(u"3");
    benchmark::DoNotOptimize(text);
  }
  if (text != "3") state.SkipWithError(("unexpected value " + text).c_str());
}

// Node launches Chromium through Playwright, loops the script and prints its mean.
void BM_ScriptRoundTripPlaywright(benchmark::State& state) {
  constexpr int kLoops = 2000;
  const std::string command = "node '" + std::string(BENCH_DIR) + "/playwright_loop.js' '" + EngineChromium() + "' '" + SiteUrl("/bench") +
                              "' " + std::to_string(kLoops) + " 2>&1";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("node could not be started");
      return;
    }
    std::string output;
    char chunk[512];
    while (fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    const int status = pclose(pipe);
    const double meanNs = JsonNumber(output, "meanNs");
    if (status != 0 || meanNs <= 0 || output.find("\"text\":\"3\"") == std::string::npos) {
      state.SkipWithError(("Playwright did not run (./bench.sh installs playwright-core): " + output.substr(0, 300)).c_str());
      return;
    }
    state.SetIterationTime(meanNs / 1e9);
  }
}

}  // namespace

void RegisterScriptBenchmarks() {
  benchmark::RegisterBenchmark("BM_ScriptRoundTrip/contract", BM_ScriptRoundTripContract)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_ScriptRoundTrip/WkeBrowser", BM_ScriptRoundTripBrowser)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_ScriptRoundTrip/text_conversion", BM_ScriptTextConversion)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ScriptRoundTrip/Playwright", BM_ScriptRoundTripPlaywright)
      ->Unit(benchmark::kMicrosecond)
      ->UseManualTime()
      ->Iterations(2);
}

}  // namespace bench
