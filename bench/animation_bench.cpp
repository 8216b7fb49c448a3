// Frames per second of a moving page: a browser object on the Chromium engine in a
// window shows the animation page, whose CSS animation changes every pixel of the
// view in every frame; the frames painted into the window are counted over
// kCountSeconds. Beside it, the frames per second that a Playwright CDP session
// merely receives from the same page's screencast, same size, same Chromium.
#include <string>
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "benchmarks.h"
#include "browser/message_pump.h"

namespace bench {
namespace {

constexpr int kCountSeconds = 5;
constexpr int kWarmUpMs = 1000;

// The window procedure the browser object installed, and the repaint requests it
// has served: each one paints the newest frame into the window.
WNDPROC browserProcedure = nullptr;
int paintedFrames = 0;

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRepaintRequest) ++paintedFrames;
  return CallWindowProcW(browserProcedure, window, message, wParam, lParam);
}

void BM_AnimationFps(benchmark::State& state) {
  BrowserWindow shown;
  if (shown.Error()) {
    state.SkipWithError(shown.Error());
    return;
  }
  WkeBrowser& browser = shown.Browser();
  HWND host = shown.Host();
  browserProcedure = reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(
      SetWindowLongW(host, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<uintptr_t>(&CountingProcedure)))));
  browser.LoadURL(SiteUrl("/animation"));
  const double deadline = MonotonicMs() + 30000;
  while (!(browser.IsLoadingCompleted() && !browser.IsLoading()) && MonotonicMs() < deadline) WaitWithMessages(10);
  WaitWithMessages(kWarmUpMs);

  double fps = 0, cpuPerFrame = 0;
  wkeFrameStats stats0{}, stats1{};
  bool staged = false;
  for (auto _ : state) {
    const std::vector<uint32_t> before = platform::testing::WindowPixels(host, kViewWidth, kViewHeight);
    staged = FrameStatsOf(browser, &stats0);
    const int frames0 = paintedFrames;
    const double wall0 = MonotonicMs(), cpu0 = ProcessCpuMs();
    // The animation repeats every second: the window is looked at half a period in as
    // well, where it cannot show what it showed at the start.
    WaitWithMessages(kCountSeconds * 1000 / 2 + 250);
    const bool changed = platform::testing::WindowPixels(host, kViewWidth, kViewHeight) != before;
    WaitWithMessages(kCountSeconds * 1000 - (kCountSeconds * 1000 / 2 + 250));
    const double seconds = (MonotonicMs() - wall0) / 1000.0;
    const int frames = paintedFrames - frames0;
    staged = staged && FrameStatsOf(browser, &stats1);
    if (frames == 0 || !changed) {
      static std::string why;
      why = "the window did not change while the page moved (" + std::to_string(frames) + " frames painted)";
      state.SkipWithError(why.c_str());
      break;
    }
    fps = frames / seconds;
    cpuPerFrame = (ProcessCpuMs() - cpu0) / frames;
    state.SetIterationTime(1.0 / fps);
  }
  state.counters["fps"] = fps;
  state.counters["cpu_ms_per_frame"] = cpuPerFrame;
  // The engine's own count of the same seconds: frames read from the pipe, images a
  // paint took, images a newer one replaced unpainted.
  if (staged) {
    state.counters["engine_received"] = static_cast<double>(stats1.framesReceived - stats0.framesReceived);
    state.counters["engine_painted"] = static_cast<double>(stats1.framesPainted - stats0.framesPainted);
    state.counters["engine_overtaken"] = static_cast<double>(stats1.framesOvertaken - stats0.framesOvertaken);
  }
  SetWindowLongW(host, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<uintptr_t>(browserProcedure)));
}

void BM_AnimationFpsPlaywright(benchmark::State& state) {
  double fps = 0;
  for (auto _ : state) {
    std::string error;
    const std::string figures =
        RunPlaywright({"screencast", EngineChromium(), SiteUrl("/animation"), std::to_string(kViewWidth), std::to_string(kViewHeight),
                       std::to_string(kCountSeconds)},
                      &error);
    fps = JsonNumber(figures, "fps");
    if (figures.empty() || fps <= 0) {
      state.SkipWithError(error.empty() ? "Playwright received no frames" : error.c_str());
      return;
    }
    state.SetIterationTime(1.0 / fps);
  }
  state.counters["fps"] = fps;
}

}  // namespace

void RegisterAnimationBenchmarks() {
  benchmark::RegisterBenchmark("BM_AnimationFps/WkeBrowser", BM_AnimationFps)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("BM_AnimationFps/Playwright", BM_AnimationFpsPlaywright)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
}

}  // namespace bench
