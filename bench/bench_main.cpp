// Every figure in one Google Benchmark run: paint per back-end beside a plain copy,
// the script round trip, key to pixel, frames per second of a moving page, start-up
// to the first painted frame and the program's memory with its Chromium children,
// each beside Playwright; a harvest of 1000 anchors and the repaint thread's CPU
// while idle. After the table, the figures side by side; "--figures_out=<file>"
// also writes them as JSON, one number per name.
//
// Run through ./bench.sh, which builds this and installs Playwright for node. With
// "--bench-child <what>" the program is one of its own measuring children.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "benchmarks.h"
#include "figures_file.h"
#include "platform/modules.h"
#include "win/windows.h"

namespace {

// Keeps each benchmark's times and counters for the summary.
class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  // What one benchmark left in the run: its times in nanoseconds whatever its time unit, and each
  // user counter by name.
  struct Figures {
    double realNs = 0;  // manual time where the benchmark sets it
    double cpuNs = 0;
    std::map<std::string, double> counters;
  };

  // Google Benchmark calls this with each benchmark's runs. It counts errors and keeps a plain
  // iteration run, or the median aggregate, under run_name.function_name, the name the lookups
  // below use, such as "BM_Paint/GDI". It then hands all runs on so the console table still
  // prints.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // An errored run is counted but kept out of results, so its figures read as missing and main
      // fails the whole run.
      if (run.error_occurred) ++errors;
      // A benchmark repeated reports its median.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Mean, stddev and other aggregates are skipped; each kept run overwrites the entry of its
      // name, so the last kept run of a name is the one summarised.
      if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) continue;
      Figures& figures = results[run.run_name.function_name];
      // Adjusted times come in the run's time unit and GetTimeUnitMultiplier gives units per
      // second. For microseconds it is 1e6, so toNs is 1e9 / 1e6 = 1000, and 12.5 us becomes 12500
      // ns.
      const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      figures.realNs = run.GetAdjustedRealTime() * toNs;
      figures.cpuNs = run.GetAdjustedCPUTime() * toNs;
      // Counters merge into the entry: a name reported again takes the newer value, and other
      // names stay.
      for (const auto& [name, counter] : run.counters) figures.counters[name] = counter.value;
    }
    // The base class still prints the usual console row for these runs.
    ConsoleReporter::ReportRuns(runs);
  }

  // Null when no kept run had this name; every figure below tells an unmeasured, filtered or
  // failed benchmark this way.
  const Figures* Find(const std::string& name) const {
    auto found = results.find(name);
    return found == results.end() ? nullptr : &found->second;
  }

  // A counter of a benchmark of this run; NaN when either is missing.
  double Counter(const std::string& name, const std::string& counter) const {
    const Figures* figures = Find(name);
    if (figures == nullptr || !figures->counters.count(counter)) return std::nan("");
    return figures->counters.at(counter);
  }

  // The figures of this run by their names in figures.json; those not measured are
  // left out.
  bench::NamedFigures Named() const {
    bench::NamedFigures named;
    // Non-finite values are dropped, so the JSON holds only measured numbers. These are the NaN of
    // a missing benchmark or the infinity of a division by zero.
    auto add = [&](const char* name, double value) {
      if (std::isfinite(value)) named.emplace_back(name, value);
    };
    // Wall time divided by a unit in ns: 1e3 gives microseconds, 1e6 milliseconds, and 1 keeps
    // nanoseconds for ratios.
    auto realTime = [&](const char* benchmark, double unitNs) {
      const Figures* figures = Find(benchmark);
      return figures ? figures->realNs / unitNs : std::nan("");
    };
    const Figures* copy = Find("BM_Memcpy");
    // CPU time of a paint back-end over the plain copy of the same bytes; 300 us against 100 us
    // gives 3.0, and a missing side gives NaN.
    auto ratio = [&](const char* benchmark) {
      const Figures* paint = Find(benchmark);
      return copy && paint ? paint->cpuNs / copy->cpuNs : std::nan("");
    };
    add("paint_gdi_ratio", ratio("BM_Paint/GDI"));
    add("paint_d2d_ratio", ratio("BM_Paint/Direct2D"));
    add("paint_d3d9_ratio", ratio("BM_Paint/Direct3D9"));
    add("script_round_trip_us", realTime("BM_ScriptRoundTrip/WkeBrowser", 1e3));
    add("playwright_evaluate_us", realTime("BM_ScriptRoundTrip/Playwright", 1e3));
    add("raw_protocol_evaluate_us", realTime("BM_ScriptRoundTrip/raw_protocol", 1e3));
    add("raw_protocol_bare_evaluate_us", Counter("BM_ScriptRoundTrip/raw_protocol", "bare_script_us"));
    // Both times stay in ns so the quotient has no unit; if either benchmark is missing the result
    // is NaN and add leaves it out.
    add("script_round_trip_raw_ratio",
        realTime("BM_ScriptRoundTrip/WkeBrowser", 1) / realTime("BM_ScriptRoundTrip/raw_protocol", 1));
    add("key_to_pixel_ms_p50", Counter("BM_KeyToPixel", "p50_ms"));
    add("key_to_pixel_ms_p95", Counter("BM_KeyToPixel", "p95_ms"));
    // The median of each stage of the keys' frames, and the stills asked for meanwhile.
    for (const char* stage : {"sent_ms", "chromium_frame_ms", "received_ms", "decoded_ms", "painted_ms", "seen_ms"})
      add(("key_to_pixel_stage_" + std::string(stage)).c_str(), Counter("BM_KeyToPixel", stage));
    add("key_to_pixel_keys_with_still", Counter("BM_KeyToPixel", "keys_with_still"));
    add("key_to_pixel_stills_during_keys", Counter("BM_KeyToPixel", "stills_during_keys"));
    add("animation_fps", Counter("BM_AnimationFps/WkeBrowser", "fps"));
    add("animation_frames_received", Counter("BM_AnimationFps/WkeBrowser", "engine_received"));
    add("animation_frames_painted", Counter("BM_AnimationFps/WkeBrowser", "engine_painted"));
    add("animation_frames_overtaken", Counter("BM_AnimationFps/WkeBrowser", "engine_overtaken"));
    add("playwright_screencast_fps", Counter("BM_AnimationFps/Playwright", "fps"));
    add("startup_to_first_frame_ms", realTime("BM_StartupToFirstFrame", 1e6));
    add("playwright_startup_ms", realTime("BM_StartupPlaywright", 1e6));
    add("playwright_startup_from_spawn_ms", Counter("BM_StartupPlaywright", "from_spawn_ms"));
    add("pss_mb", Counter("BM_ProgramMemory", "pss_MB"));
    add("playwright_pss_mb", Counter("BM_PlaywrightMemory", "pss_MB"));
    // Each process kind's PSS: program_pss_mb, chromium_renderer_pss_mb, ...;
    // playwright_node_pss_mb, playwright_chromium_renderer_pss_mb, ...
    for (const auto& [benchmark, prefix] : {std::pair<const char*, std::string>{"BM_ProgramMemory", ""},
                                            {"BM_PlaywrightMemory", "playwright_"}})
      if (const Figures* memory = Find(benchmark))
        for (const auto& [counter, value] : memory->counters) {
          // Only the per-kind counters "pss_MB/<kind>" are taken, the total "pss_MB" being added
          // above. substr(7) drops the seven characters of "pss_MB/".
          if (counter.rfind("pss_MB/", 0) != 0) continue;
          std::string kind = counter.substr(7);
          // Colons and dashes become underscores so that each name is one plain word, e.g.
          // "utility:network" gives "utility_network".
          for (char& c : kind)
            if (c == ':' || c == '-') c = '_';
          // Kinds named "program" or "node" keep their bare name and all others get "chromium_".
          // These go straight into named, without add's finiteness check.
          const bool first = kind == "program" || kind == "node";
          named.emplace_back(prefix + (first ? "" : "chromium_") + kind + "_pss_mb", value);
        }
    return named;
  }

  // Each block prints only when its benchmark has a kept run, or its guarding counter is finite,
  // so a filtered run prints a short summary. Counters missing inside a printed block show as nan,
  // or as 0 where a count() check supplies the default.
  void PrintSummary() const {
    printf("\nFigures of this run\n");
    if (const Figures* copy = Find("BM_Memcpy")) {
      // CPU time: the machine may be shared, and waiting for it is no cost of ours.
      printf("  Paint of 1037x565, CPU time against memcpy of the same bytes (%.1f us):\n", copy->cpuNs / 1e3);
      // Each paint back-end beside memcpy: its CPU time in us and the multiple, so 450 us over 150
      // us prints 3.00x.
      for (const char* name : {"BM_BitBltToWindow", "BM_Paint/GDI", "BM_Paint/Direct2D", "BM_Paint/Direct3D9",
                               "BM_Paint/Direct3D9_copied"})
        if (const Figures* paint = Find(name))
          printf("    %-26s %8.1f us  %5.2fx\n", name, paint->cpuNs / 1e3, paint->cpuNs / copy->cpuNs);
    }
    const Figures* browser = Find("BM_ScriptRoundTrip/WkeBrowser");
    const Figures* contract = Find("BM_ScriptRoundTrip/contract");
    const Figures* playwright = Find("BM_ScriptRoundTrip/Playwright");
    if (browser || playwright) printf("  Script round trip (wall time):\n");
    if (browser) printf("    WkeBrowser RunJS + JsValueToText  %8.1f us\n", browser->realNs / 1e3);
    if (contract) printf("    wkeRunJSW + wkeJSToTempStringW    %8.1f us\n", contract->realNs / 1e3);
    if (const Figures* conversion = Find("BM_ScriptRoundTrip/text_conversion"))
      printf("    GBK text conversions alone        %8.1f us\n", conversion->realNs / 1e3);
    if (playwright) printf("    Playwright page.evaluate          %8.1f us\n", playwright->realNs / 1e3);
    // Above 1 means Playwright's evaluate takes longer than WkeBrowser's round trip for the same
    // script.
    if (browser && playwright) printf("    Playwright / WkeBrowser           %8.2fx\n", playwright->realNs / browser->realNs);
    if (const Figures* raw = Find("BM_ScriptRoundTrip/raw_protocol")) {
      printf("    raw protocol client, same pipe    %8.1f us (the bare script %.1f us)\n", raw->realNs / 1e3,
             Counter("BM_ScriptRoundTrip/raw_protocol", "bare_script_us"));
      if (browser) printf("    WkeBrowser / raw client           %8.2fx\n", browser->realNs / raw->realNs);
    }
    // Here the CPU and pacing counters default to 0 when the benchmark did not report them.
    for (const char* name : {"BM_Harvest1000/scripted", "BM_Harvest1000/chromium"})
      if (const Figures* harvest = Find(name))
        printf("  %-24s %8.1f ms wall, %8.1f ms CPU, of which pacing waits %.0f ms\n", name, harvest->realNs / 1e6,
               harvest->counters.count("cpu_ms") ? harvest->counters.at("cpu_ms") : 0.0,
               harvest->counters.count("pacing_ms") ? harvest->counters.at("pacing_ms") : 0.0);
    if (Find("BM_KeyToPixel") || Find("BM_AnimationFps/WkeBrowser")) printf("  What a person feels:\n");
    if (Find("BM_KeyToPixel"))
      printf("    key to pixel                      p50 %6.1f ms, p95 %6.1f ms, max %6.1f ms over %.0f keys\n",
             Counter("BM_KeyToPixel", "p50_ms"), Counter("BM_KeyToPixel", "p95_ms"),
             Counter("BM_KeyToPixel", "max_ms"), Counter("BM_KeyToPixel", "keys"));
    // The stage breakdown prints only when seen_ms was reported; otherwise the key-to-pixel line
    // stands alone.
    if (Find("BM_KeyToPixel") && std::isfinite(Counter("BM_KeyToPixel", "seen_ms")))
      printf("      stages (medians, ms): key sent %.1f, Chromium's frame %.1f, received %.1f, decoded %.1f,"
             " painted %.1f, seen %.1f; %.0f of the keys had a still in flight (%.0f stills)\n",
             Counter("BM_KeyToPixel", "sent_ms"), Counter("BM_KeyToPixel", "chromium_frame_ms"),
             Counter("BM_KeyToPixel", "received_ms"), Counter("BM_KeyToPixel", "decoded_ms"),
             Counter("BM_KeyToPixel", "painted_ms"), Counter("BM_KeyToPixel", "seen_ms"),
             Counter("BM_KeyToPixel", "keys_with_still"), Counter("BM_KeyToPixel", "stills_during_keys"));
    if (Find("BM_AnimationFps/WkeBrowser"))
      printf("    moving page, painted into window  %6.1f frames/s (%.1f ms CPU of the process per frame)\n",
             Counter("BM_AnimationFps/WkeBrowser", "fps"), Counter("BM_AnimationFps/WkeBrowser", "cpu_ms_per_frame"));
    // The engine's frame counts print only when engine_received is finite, independently of the
    // frames-per-second line above.
    if (std::isfinite(Counter("BM_AnimationFps/WkeBrowser", "engine_received")))
      printf("      engine: %.0f frames received, %.0f painted, %.0f overtaken\n",
             Counter("BM_AnimationFps/WkeBrowser", "engine_received"),
             Counter("BM_AnimationFps/WkeBrowser", "engine_painted"),
             Counter("BM_AnimationFps/WkeBrowser", "engine_overtaken"));
    if (Find("BM_AnimationFps/Playwright"))
      printf("    Playwright screencast received    %6.1f frames/s\n", Counter("BM_AnimationFps/Playwright", "fps"));
    if (const Figures* startup = Find("BM_StartupToFirstFrame"))
      printf("  Start-up to the first painted frame: %.0f ms from process start (engine start to frame %.0f ms)\n",
             startup->realNs / 1e6,
             startup->counters.count("engine_start_ms") ? startup->counters.at("engine_start_ms") : 0.0);
    if (const Figures* playwright = Find("BM_StartupPlaywright"))
      printf("  Playwright launch, new page, navigation, first screenshot: %.0f ms (%.0f ms from node's spawn)\n",
             playwright->realNs / 1e6, Counter("BM_StartupPlaywright", "from_spawn_ms"));
    if (const Figures* idle = Find("BM_RepaintThreadIdle"))
      printf("  Repaint thread while idle: %.3f %% of one core (whole process %.2f %%)\n",
             idle->counters.count("repaint_thread_cpu_pct") ? idle->counters.at("repaint_thread_cpu_pct") : 0.0,
             idle->counters.count("process_cpu_pct") ? idle->counters.at("process_cpu_pct") : 0.0);
    if (const Figures* memory = Find("BM_ProgramMemory"))
      printf("  Program with its Chromium children: PSS %.1f MB (RSS %.1f MB) over %.0f processes\n",
             memory->counters.count("pss_MB") ? memory->counters.at("pss_MB") : 0.0,
             memory->counters.count("rss_MB") ? memory->counters.at("rss_MB") : 0.0,
             memory->counters.count("processes") ? memory->counters.at("processes") : 0.0);
    // The name with a "/" is the full-Chromium variant, and strchr picks the wording from that.
    for (const char* name : {"BM_PlaywrightMemory", "BM_PlaywrightMemory/full_chromium"})
      if (Find(name))
        printf("  Playwright's node driver with %s: PSS %.1f MB (RSS %.1f MB) over %.0f processes\n",
               strchr(name, '/') ? "the full Chromium" : "the same Chromium", Counter(name, "pss_MB"),
               Counter(name, "rss_MB"), Counter(name, "processes"));
    // For each "pss_MB/<kind>" counter, prints the kind, its PSS and the matching
    // "processes/<kind>" count, which is taken as 1 when that counter is missing.
    for (const char* name : {"BM_ProgramMemory", "BM_PlaywrightMemory"})
      if (const Figures* memory = Find(name)) {
        printf("    by kind of process, PSS MB (processes):");
        for (const auto& [counter, value] : memory->counters)
          if (counter.rfind("pss_MB/", 0) == 0)
            printf(" %s %.1f (%.0f)", counter.c_str() + 7, value,
                   memory->counters.count("processes/" + counter.substr(7))
                       ? memory->counters.at("processes/" + counter.substr(7))
                       : 1.0);
        printf("\n");
      }
  }

  // Public so main can add a failed write of the figures file; any nonzero count makes the exit
  // status 1.
  int errors = 0;

 private:
  // One entry per benchmark name, filled only by ReportRuns and read by every lookup.
  std::map<std::string, Figures> results;
};

// Dispatches "--bench-child <what>". Harvest needs two more words, a text and a number read
// through atoi. First-frame and memory both run the start-up child, memory with true. Anything
// else, including a harvest with too few words, prints an error and answers 2.
int RunChild(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[2] : "";
  if (what == "harvest" && argc > 4) return bench::RunHarvestChild(argv[3], std::atoi(argv[4]));
  if (what == "first-frame") return bench::RunStartupChild(false);
  if (what == "memory") return bench::RunStartupChild(true);
  printf("ERROR unknown child %s\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Engine modules are looked for in PROMO_MODULE_DIR when it is set, else in the build's
  // MODULE_DIR. This comes first, so child runs find them too.
  platform::SetModuleFolder(getenv("PROMO_MODULE_DIR") ? getenv("PROMO_MODULE_DIR") : MODULE_DIR);
  // A child run returns here, before COM is set up or any benchmark is registered.
  if (argc > 1 && strcmp(argv[1], "--bench-child") == 0) return RunChild(argc, argv);
  // Ours, not Google Benchmark's: taken out before it reads the rest.
  std::string figuresFile;
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "--figures_out=", 14) == 0) {
      figuresFile = argv[i] + 14;
      // Shifts the later arguments down one so Google Benchmark never sees the flag. The last step
      // copies argv[argc], the null that ends the array. Only the first --figures_out is taken
      // out.
      for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }

  // COM is initialised for this thread before any benchmark is registered or run.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bench::RegisterPaintBenchmarks();
  bench::RegisterScriptBenchmarks();
  bench::RegisterRawProtocolBenchmarks();
  bench::RegisterHarvestBenchmarks();
  bench::RegisterStartupBenchmarks();
  bench::RegisterIdleBenchmarks();
  bench::RegisterTypingBenchmarks();
  bench::RegisterAnimationBenchmarks();
  // Initialize takes out the flags it knows; any word left after that fails the run with status 1
  // before anything is measured.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FiguresReporter reporter;
  // Every run passes through the reporter, so the summary and the named figures are ready once
  // this returns.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  // The figures file is written only when asked for. A failed write counts as an error and fails
  // the run, after the summary has already printed.
  if (!figuresFile.empty()) {
    if (bench::WriteFiguresFile(figuresFile, reporter.Named())) {
      printf("  Written to %s\n", figuresFile.c_str());
    } else {
      printf("ERROR %s could not be written\n", figuresFile.c_str());
      ++reporter.errors;
    }
  }
  benchmark::Shutdown();
  // A figure that could not be measured fails the run.
  return reporter.errors == 0 ? 0 : 1;
}
