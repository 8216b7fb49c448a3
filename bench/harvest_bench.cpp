// A harvest of 1000 anchors by the promotion engine's HarvestLinks: the main window
// built for real, the browser in it, a listing page of 1000 post links. Each engine
// runs in a child process of its own, because the clock's mode is chosen once per
// process: the scripted engine on the virtual clock (the pacing waits cost nothing,
// what is left is the program's own work), Chromium on a scaled clock (the 5 s page
// wait and the 10 ms after each link shrink by kChromiumTimeScale, and the counter
// pacing_ms says how much of the time they still take).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/main_window.h"
#include "bench_support.h"
#include "benchmarks.h"
#include "browser/engine_setup.h"
#include "browser/wke_browser.h"
#include "engine/scripted/scripted_control.h"
#include "platform/clock.h"
#include "platform/modules.h"
#include "platform/screen.h"
#include "promo/app_state.h"
#include "promo/link_harvest.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "win/windows.h"

namespace bench {
namespace {

constexpr double kChromiumTimeScale = 0.04;
constexpr int kHarvestRuns = 3;
// Program time that HarvestLinks waits: 5 s for the page, 10 ms after each link.
constexpr double kPacingMs = 5000.0 + 10.0 * kHarvestAnchors;
const char kScriptedBase[] = "http://sx.test/";

void BM_Harvest(benchmark::State& state, const std::string& engine) {
  std::vector<double> realMs, cpuMs;
  std::string error;
  int exitCode = RunChild({"harvest", engine, std::to_string(kHarvestRuns)}, [&](const std::string& line) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "HARVEST") {
      double real = 0, cpu = 0;
      int stored = 0;
      words >> real >> cpu >> stored;
      if (stored != kHarvestAnchors) error = "stored " + std::to_string(stored) + " links instead of 1000";
      realMs.push_back(real);
      cpuMs.push_back(cpu);
    } else if (tag == "ERROR") {
      error = line.substr(6);
    }
  });
  if (error.empty() && (exitCode != 0 || realMs.size() != static_cast<size_t>(kHarvestRuns)))
    error = "the harvest child failed (exit " + std::to_string(exitCode) + ")";
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t run = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(realMs[run] / 1000.0);
    cpu += cpuMs[run];
    ++run;
  }
  state.counters["anchors"] = kHarvestAnchors;
  state.counters["cpu_ms"] = cpu / static_cast<double>(run);
  state.counters["pacing_ms"] = engine == "scripted" ? 0.0 : kPacingMs * kChromiumTimeScale;
}

void BM_HarvestScripted(benchmark::State& state) { BM_Harvest(state, "scripted"); }
void BM_HarvestChromium(benchmark::State& state) { BM_Harvest(state, "chromium"); }

}  // namespace

int RunHarvestChild(const std::string& engine, int runs) {
  const bool scripted = engine == "scripted";
  if (scripted)
    platform::SetClockMode(platform::ClockMode::Virtual);
  else
    platform::SetClockMode(platform::ClockMode::Scaled, kChromiumTimeScale);
  platform::UseScreen("headless");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  ScriptedControl control;
  std::string base;
  if (scripted) {
    platform::SetEngineModule("scripted");
    if (!control.Bind()) {
      printf("ERROR the scripted engine module is missing\n");
      return 1;
    }
    InitializeEngine();
    base = kScriptedBase;
    control.ScriptedSetPage((base + "/p1/").c_str(), ListingPage().c_str());
  } else {
    if (!StartChromium()) {
      printf("ERROR the Chromium engine did not start\n");
      return 1;
    }
    base = SiteUrl("/");
  }

  AppState = AppStateRecord{};
  AppState.browser = std::make_unique<WkeBrowser>();
  std::unique_ptr<ui::Form> form = BuildMainWindow([](ui::Form&) {});
  HWND host = ui::MainForm().Get<ui::Control>("列表框").Handle();
  if (!AppState.browser->Create(host, scripted ? kRendererGdi : kRendererDirect2D)) {
    printf("ERROR the browser view could not be made\n");
    return 1;
  }
  AppState.regionUrl = base;
  ui::ListBox& queue = ui::MainForm().Get<ui::ListBox>("链接列表框");
  for (int run = 0; run < runs; ++run) {
    while (queue.Count() > 0) queue.DeleteAt(0);
    AppState.cursor = 0;
    AppState.paused = false;
    if (scripted) control.ScriptedClearCalls();
    const double real = MonotonicMs(), cpu = ProcessCpuMs();
    HarvestLinks();
    printf("HARVEST %.3f %.3f %d\n", MonotonicMs() - real, ProcessCpuMs() - cpu, queue.Count());
    fflush(stdout);
  }
  AppState.browser.reset();
  AppState = AppStateRecord{};
  form.reset();
  return 0;
}

void RegisterHarvestBenchmarks() {
  benchmark::RegisterBenchmark("BM_Harvest1000/scripted", BM_HarvestScripted)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(kHarvestRuns);
  benchmark::RegisterBenchmark("BM_Harvest1000/chromium", BM_HarvestChromium)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(kHarvestRuns);
}

}  // namespace bench
