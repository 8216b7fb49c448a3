// Round trip of a script through the engine module (wkeRunJSW + wkeJSToTempStringW)
// side by side with the same script through Playwright, start-up to the first
// painted frame, and the memory of the program with its Chromium children.
// Not part of the tests: run build/bin/chromium_bench.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "EngineModule.h"
#include "LoopbackServer.h"

namespace {

// The page has three links, so the script's answer is "3"; both benchmarks check for that text.
const char kPage[] = "<!DOCTYPE html><title>bench</title><a href='/a'>a</a><a href='/b'>b</a><a href='/c'>c</a>";
const char16_t kScript[] = u"document.getElementsByTagName('a').length";

// Shared by all the code below: Start fills server, view and the start-up time, and both
// benchmarks read them.
EngineModule wke;
LoopbackServer* server = nullptr;
wkeWebView view = nullptr;
double startupToFirstFrameMs = 0;

struct Memory {
  long rssKb = 0;
  long pssKb = 0;
  int processes = 0;
};

// Answers the number after the first line of `file` that begins with `field`; std::stol skips the
// spaces and stops at " kB". Answers 0 when the file cannot be read or has no such line.
long FieldKb(const std::string& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return 0;
}

// The program and every process descended from it.
Memory TreeMemory() {
  // Pairs of (pid, parent pid) for every numeric entry under /proc.
  std::vector<std::pair<pid_t, pid_t>> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in stat sits in parentheses and may itself hold spaces or ')', so reading
    // starts two characters past the last ')', where the state and then the parent pid follow. An
    // entry whose stat cannot be read, such as a process that ended meanwhile, is skipped.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    all.emplace_back(std::stoi(name), parent);
  }
  // Breadth-first walk: family grows while it is walked, so each process's children are appended
  // when its own turn comes, and grandchildren are reached later. An index is used because
  // push_back can invalidate iterators.
  std::vector<pid_t> family = {getpid()};
  for (size_t i = 0; i < family.size(); ++i)
    for (auto& [pid, parent] : all)
      if (parent == family[i]) family.push_back(pid);
  // RSS counts shared pages once in every process that maps them, so the tree's RSS sum can exceed
  // its PSS sum, which splits shared pages between processes.
  Memory m;
  for (pid_t pid : family) {
    std::string base = "/proc/" + std::to_string(pid);
    m.rssKb += FieldKb(base + "/status", "VmRSS:");
    m.pssKb += FieldKb(base + "/smaps_rollup", "Pss:");
    ++m.processes;
  }
  return m;
}

bool Start() {
  std::string missing;
  if (!wke.Load(missing)) {
    fprintf(stderr, "engine module: %s\n", missing.c_str());
    return false;
  }
  server = new LoopbackServer();
  server->Route("/bench", kPage);
  // The clock starts before wkeInitialize, so the figure covers launching Chromium, making the
  // view, loading the page and the first paint.
  auto begin = std::chrono::steady_clock::now();
  wke.wkeInitialize();
  view = wke.wkeCreateWebView();
  if (!view) return false;
  wke.wkeResize(view, 800, 600);
  wke.wkeLoadURLW(view, Widen(server->Url("/bench")).c_str());
  // PumpUntil's answer is ignored here, so after 30000 ms without a dirty view the time is still
  // recorded.
  PumpUntil([] { return wke.wkeIsDirty(view); }, 30000);
  // 800 × 600 pixels at 4 bytes each is 1,920,000 bytes, matching the size set by wkeResize.
  std::vector<uint8_t> bits(800 * 600 * 4);
  wke.wkePaint2(view, bits.data(), 0);
  startupToFirstFrameMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  return PumpUntil([] { return wke.wkeIsLoadingCompleted(view) && !wke.wkeIsLoading(view); }, 30000);
}

void BM_EngineRunJSRoundTrip(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    jsValue v = wke.wkeRunJSW(view, kScript);
    text = Narrow(wke.wkeJSToTempStringW(nullptr, v));
    benchmark::DoNotOptimize(text);
  }
  // Only the last round trip's value is checked.
  if (text != "3") state.SkipWithError(("unexpected value " + text).c_str());
  // Memory is read once, after the timed loop, so it covers Chromium's children while they are up.
  Memory m = TreeMemory();
  state.counters["startup_to_first_frame_ms"] = startupToFirstFrameMs;
  state.counters["tree_rss_MB"] = m.rssKb / 1024.0;
  state.counters["tree_pss_MB"] = m.pssKb / 1024.0;
  state.counters["processes"] = m.processes;
}
BENCHMARK(BM_EngineRunJSRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// Node measures its own loop; the benchmark reports node's time per round trip.
void BM_PlaywrightEvaluateRoundTrip(benchmark::State& state) {
  std::string scriptPath = std::string(CHROMIUM_BENCH_DIR) + "/playwright_loop.js";
  // Each benchmark iteration runs node once for 2000 round trips. SetIterationTime takes seconds,
  // so a meanNs of 50000 becomes 0.00005 s and is reported as 50 µs.
  const int iterations = 2000;
  for (auto _ : state) {
    std::string command = "node '" + scriptPath + "' '" + server->Url("/bench") + "' " + std::to_string(iterations);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot run node");
      return;
    }
    std::string output;
    std::array<char, 512> chunk;
    while (fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
    // A failed or non-zero exit from node stops this benchmark and shows what node printed.
    if (pclose(pipe) != 0) {
      state.SkipWithError(("playwright failed: " + output).c_str());
      return;
    }
    // With exceptions off, text that is not JSON gives a discarded value instead of throwing.
    auto result = nlohmann::json::parse(output, nullptr, false);
    if (result.is_discarded() || result.value("text", "") != "3") {
      state.SkipWithError(("unexpected output: " + output).c_str());
      return;
    }
    state.SetIterationTime(result.value("meanNs", 0.0) / 1e9);
  }
}
BENCHMARK(BM_PlaywrightEvaluateRoundTrip)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both benchmarks use the view and the server, so the engine must be up before any benchmark
  // runs.
  if (!Start()) {
    fprintf(stderr, "engine did not start\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wke.wkeDestroyWebView(view);
  return 0;
}
