// Start-up to the first painted frame, and the memory of the program with its
// Chromium children. Each run is a fresh child process, as the program starts: the
// Chromium engine, a browser object in a window with the Direct2D back-end (as the
// program's), the still page loaded; the first frame is there when the window shows
// the page's colour. The parent times the child from its start to that moment.
// Beside each, Playwright on the same Chromium: its launch, new page, navigation and
// first screenshot of the same page, and its node driver with that Chromium (and,
// where the engine starts the headless shell, with the full Chromium too).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>

#include "bench_support.h"
#include "benchmarks.h"
#include "browser/message_pump.h"
#include "browser/wke_browser.h"
#include "graphics_test_support.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "win/windows.h"

namespace bench {
namespace {

constexpr int kStartupRuns = 3;
constexpr double kFrameLimitMs = 30000;
// After the load, what the page and Chromium hold once they have settled.
constexpr int kSettleMs = 2000;

struct ChildFigures {
  std::string error;
  double firstFrameMs = -1;  // the child's own start to the first frame
  double engineMs = -1;      // engine start to the first frame
  TreeMemory memory;
};

ChildFigures RunStartupChild(bool measureMemory, double* spawnToFrameMs) {
  ChildFigures figures;
  const double start = MonotonicMs();
  int exitCode = RunChild({measureMemory ? "memory" : "first-frame"}, [&](const std::string& line) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "FIRST_FRAME") {
      *spawnToFrameMs = MonotonicMs() - start;
      words >> figures.firstFrameMs >> figures.engineMs;
    } else if (tag == "MEMORY") {
      words >> figures.memory.pssMb >> figures.memory.rssMb >> figures.memory.processes >> figures.memory.rootPssMb;
    } else if (tag == "MEMORY_OF") {
      std::string kind;
      double pss = 0;
      int processes = 0;
      words >> kind >> pss >> processes;
      figures.memory.pssMbByKind[kind] = pss;
      figures.memory.processesByKind[kind] = processes;
    } else if (tag == "ERROR") {
      figures.error = line.substr(6);
    }
  });
  if (figures.error.empty() && (exitCode != 0 || figures.firstFrameMs < 0))
    figures.error = "the start-up child failed (exit " + std::to_string(exitCode) + ")";
  return figures;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  double inChild = 0, engine = 0;
  for (auto _ : state) {
    double spawnToFrame = 0;
    ChildFigures figures = RunStartupChild(false, &spawnToFrame);
    if (!figures.error.empty()) {
      state.SkipWithError(figures.error.c_str());
      return;
    }
    state.SetIterationTime(spawnToFrame / 1000.0);
    inChild += figures.firstFrameMs;
    engine += figures.engineMs;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["in_process_ms"] = inChild / runs;
  state.counters["engine_start_ms"] = engine / runs;
}

// The tree's PSS as counters: the first process alone, and each kind below it.
void CountMemory(benchmark::State& state, const TreeMemory& memory, const char* firstName) {
  state.counters["pss_MB"] = memory.pssMb;
  state.counters["rss_MB"] = memory.rssMb;
  state.counters["processes"] = memory.processes;
  state.counters[std::string("pss_MB/") + firstName] = memory.rootPssMb;
  for (const auto& [kind, pss] : memory.pssMbByKind) state.counters["pss_MB/" + kind] = pss;
  for (const auto& [kind, count] : memory.processesByKind) state.counters["processes/" + kind] = count;
}

void BM_ProgramMemory(benchmark::State& state) {
  ChildFigures figures;
  for (auto _ : state) {
    double spawnToFrame = 0;
    figures = RunStartupChild(true, &spawnToFrame);
    if (!figures.error.empty()) {
      state.SkipWithError(figures.error.c_str());
      return;
    }
    state.SetIterationTime(spawnToFrame / 1000.0);
  }
  CountMemory(state, figures.memory, "program");
}

// Node times its own part, from after it has loaded; the time from its spawn to the
// line that reports it is the counter from_spawn_ms, as ours is timed.
void BM_StartupPlaywright(benchmark::State& state) {
  double fromSpawn = 0;
  for (auto _ : state) {
    std::string error;
    double spawnToLine = -1;
    const std::string figures = RunPlaywright(
        {"startup", EngineChromium(), SiteUrl("/still"), std::to_string(kViewWidth), std::to_string(kViewHeight)},
        &error, {}, &spawnToLine);
    const double ms = JsonNumber(figures, "startupMs");
    if (figures.empty() || ms <= 0 || spawnToLine <= 0) {
      state.SkipWithError(error.empty() ? "Playwright gave no start-up time" : error.c_str());
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    fromSpawn += spawnToLine;
  }
  state.counters["from_spawn_ms"] = fromSpawn / static_cast<double>(state.iterations());
}

void BM_PlaywrightMemory(benchmark::State& state, const std::string& chromium) {
  TreeMemory memory;
  for (auto _ : state) {
    std::string error;
    const std::string figures = RunPlaywright(
        {"memory", chromium, SiteUrl("/still"), std::to_string(kViewWidth), std::to_string(kViewHeight)}, &error,
        [&](const std::string&, pid_t node) { memory = MeasureTreeMemory(node); });
    if (figures.empty() || memory.processes == 0) {
      state.SkipWithError(error.empty() ? "Playwright's memory could not be measured" : error.c_str());
      return;
    }
    state.SetIterationTime(JsonNumber(figures, "startupMs") / 1000.0);
  }
  CountMemory(state, memory, "node");
}

}  // namespace

int RunStartupChild(bool measureMemory) {
  const double start = MonotonicMs();
  platform::SetClockMode(platform::ClockMode::Real);
  platform::UseScreen("headless");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string url = SiteUrl("/still");
  const double engineStart = MonotonicMs();
  if (!StartChromium()) {
    printf("ERROR the Chromium engine did not start\n");
    return 1;
  }
  graphics_test::HostWindow window(kViewWidth, kViewHeight);
  WkeBrowser browser;
  if (!browser.Create(window.Host(), kRendererDirect2D)) {
    printf("ERROR the browser view could not be made\n");
    return 1;
  }
  browser.LoadURL(url);
  while (!WindowShows(window.Host(), kViewWidth / 2, kViewHeight - 20, kStillColour)) {
    if (MonotonicMs() - start > kFrameLimitMs) {
      printf("ERROR no frame within %.0f ms\n", kFrameLimitMs);
      return 1;
    }
    WaitWithMessages(1);
  }
  const double now = MonotonicMs();
  printf("FIRST_FRAME %.3f %.3f\n", now - start, now - engineStart);
  fflush(stdout);
  if (measureMemory) {
    while (!(browser.IsLoadingCompleted() && !browser.IsLoading()) && MonotonicMs() - start < kFrameLimitMs)
      WaitWithMessages(10);
    WaitWithMessages(kSettleMs);
    TreeMemory memory = MeasureTreeMemory();
    printf("MEMORY %.1f %.1f %d %.1f\n", memory.pssMb, memory.rssMb, memory.processes, memory.rootPssMb);
    for (const auto& [kind, pss] : memory.pssMbByKind)
      printf("MEMORY_OF %s %.1f %d\n", kind.c_str(), pss, memory.processesByKind[kind]);
    fflush(stdout);
  }
  browser.Destroy();
  return 0;
}

void RegisterStartupBenchmarks() {
  benchmark::RegisterBenchmark("BM_StartupToFirstFrame", BM_StartupToFirstFrame)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(kStartupRuns);
  benchmark::RegisterBenchmark("BM_StartupPlaywright", BM_StartupPlaywright)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(kStartupRuns);
  benchmark::RegisterBenchmark("BM_ProgramMemory", BM_ProgramMemory)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("BM_PlaywrightMemory", BM_PlaywrightMemory, EngineChromium())
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  // Beside it, Playwright on the full Chromium, which the engine started before.
  if (EngineChromium() != kFullChromium)
    benchmark::RegisterBenchmark("BM_PlaywrightMemory/full_chromium", BM_PlaywrightMemory, std::string(kFullChromium))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
}

}  // namespace bench
