// The repaint thread's CPU while idle: a browser object on the Chromium engine shows
// a still page, the user-interface thread waits with messages, and the repaint
// thread (the thread that Create starts) polls the dirty flag. Each iteration is one
// second of wall time; the counters give CPU time per wall time, in percent of one
// core, of the repaint thread and of this whole process.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_support.h"
#include "benchmarks.h"
#include "browser/message_pump.h"
#include "browser/wke_browser.h"
#include "graphics_test_support.h"

namespace bench {
namespace {

constexpr int kWindowMs = 1000;
constexpr int kIdleRuns = 3;

void BM_RepaintThreadIdle(benchmark::State& state) {
  if (!StartChromium()) {
    state.SkipWithError("the Chromium engine did not start");
    return;
  }
  graphics_test::HostWindow window(kViewWidth, kViewHeight);
  WkeBrowser browser;
  std::vector<pid_t> before = ThreadIds();
  if (!browser.Create(window.Host(), kRendererDirect2D)) {
    state.SkipWithError("the browser view could not be made");
    return;
  }
  std::vector<pid_t> started;
  for (pid_t tid : ThreadIds())
    if (std::find(before.begin(), before.end(), tid) == before.end()) started.push_back(tid);
  if (started.size() != 1) {
    state.SkipWithError(("Create started " + std::to_string(started.size()) + " threads, not one").c_str());
    return;
  }
  const pid_t repaintThread = started[0];
  browser.LoadURL(SiteUrl("/still"));
  const double deadline = MonotonicMs() + 30000;
  while (!(browser.IsLoadingCompleted() && !browser.IsLoading() &&
           WindowShows(window.Host(), kViewWidth / 2, kViewHeight - 20, kStillColour)) &&
         MonotonicMs() < deadline)
    WaitWithMessages(10);
  WaitWithMessages(500);  // the last frames of the load

  double threadCpu = 0, processCpu = 0, wall = 0;
  for (auto _ : state) {
    const double thread0 = ThreadCpuMs(repaintThread), process0 = ProcessCpuMs(), wall0 = MonotonicMs();
    WaitWithMessages(kWindowMs);
    const double elapsed = MonotonicMs() - wall0;
    threadCpu += ThreadCpuMs(repaintThread) - thread0;
    processCpu += ProcessCpuMs() - process0;
    wall += elapsed;
    state.SetIterationTime(elapsed / 1000.0);
  }
  state.counters["repaint_thread_cpu_pct"] = 100.0 * threadCpu / wall;
  state.counters["process_cpu_pct"] = 100.0 * processCpu / wall;
  browser.Destroy();
}

}  // namespace

void RegisterIdleBenchmarks() {
  benchmark::RegisterBenchmark("BM_RepaintThreadIdle", BM_RepaintThreadIdle)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(kIdleRuns);
}

}  // namespace bench
