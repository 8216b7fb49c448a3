// Key to pixel: a browser object on the Chromium engine in a window, the typing
// page's field focused by a click, and keys injected at the screen as the SDL screen
// posts them (key down, key up). Each key's time runs from the
// injection to the first moment the window's pixels show the typed glyph; then
// Backspace clears the field and the next key follows. The benchmark's time is the
// median; the counters give the median and the 95th percentile, and the median of each
// stage from the engine's time stamps of the frame that showed the glyph: the key sent
// to Chromium, Chromium's own time stamp of the frame, its message read, its pixels
// stored, its paint, the window's pixels seen here; and how many exact stills were
// asked of Chromium while keys were on their way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_support.h"
#include "benchmarks.h"
#include "browser/message_pump.h"
#include "platform/screen.h"

namespace bench {
namespace {

constexpr int kKeys = 60;
// A typed "m" in the field's font darkens well over this many pixels of the area.
constexpr int kGlyphPixels = 200;
constexpr double kKeyLimitMs = 5000;
// A person's pause between keys; the page settles in it.
constexpr int kPauseMs = 150;

bool WaitUntil(const std::function<bool()>& done, double limitMs) {
  const double deadline = MonotonicMs() + limitMs;
  while (!done()) {
    if (MonotonicMs() > deadline) return false;
    WaitWithMessages(1);
  }
  return true;
}

// Down and up, as the screen posts a key that types; the message loop's
// TranslateMessage makes its character.
void TypeKey(UINT virtualKey) {
  platform::InjectKey(virtualKey, true);
  platform::InjectKey(virtualKey, false);
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Each key's stages, in ms; a stage the engine could not time is left out.
struct Stages {
  std::vector<double> sent, rendered, delivered, decoded, painted, seen;
  int keysWithStill = 0;
  double stillsDuringKeys = 0;

  void Add(const wkeFrameStats& before, const wkeFrameStats& after, double start, double end) {
    // Stills pending as the key went, and those asked for until its glyph showed.
    const double stills = static_cast<double>(after.stillsRequested - before.stillsAnswered);
    stillsDuringKeys += stills;
    if (stills > 0) ++keysWithStill;
    // The painted image must be one that came after the key.
    if (after.framesPainted == before.framesPainted || after.frameReceivedMs < start) return;
    sent.push_back(after.inputSentMs - start);
    if (after.frameChromiumMs > 0) {
      rendered.push_back(after.frameChromiumMs - after.inputSentMs);
      delivered.push_back(after.frameReceivedMs - after.frameChromiumMs);
    }
    decoded.push_back(after.frameDecodedMs - after.frameReceivedMs);
    painted.push_back(after.framePaintedMs - after.frameDecodedMs);
    seen.push_back(end - after.framePaintedMs);
  }
};

void BM_KeyToPixel(benchmark::State& state) {
  BrowserWindow shown;
  if (shown.Error()) {
    state.SkipWithError(shown.Error());
    return;
  }
  WkeBrowser& browser = shown.Browser();
  HWND host = shown.Host();
  browser.LoadURL(SiteUrl("/type"));
  // The page is there when the window shows its white.
  if (!WaitUntil([&] { return browser.IsLoadingCompleted() && !browser.IsLoading() &&
                              WindowShows(host, kViewWidth / 2, kViewHeight / 2, 0xFFFFFF); },
                 30000)) {
    state.SkipWithError("the typing page did not load");
    return;
  }
  // A click into the field, as a person gives the field the keyboard.
  const int x = kTypingGlyph.x + 300, y = kTypingGlyph.y + 40;
  platform::InjectMouseButton(platform::MouseButton::Left, true, x, y);
  platform::InjectMouseButton(platform::MouseButton::Left, false, x, y);
  WaitWithMessages(kPauseMs);

  std::vector<double> times;
  Stages stages;
  wkeFrameStats before{}, after{};
  const bool staged = FrameStatsOf(browser, &before);
  for (auto _ : state) {
    times.clear();
    stages = Stages{};
    for (int key = 0; key < kKeys; ++key) {
      if (staged) FrameStatsOf(browser, &before);
      const double start = MonotonicMs();
      TypeKey('M');
      if (!WaitUntil([&] { return DarkPixels(host, kTypingGlyph) >= kGlyphPixels; }, kKeyLimitMs)) {
        state.SkipWithError("a typed key did not show in the window");
        return;
      }
      const double end = MonotonicMs();
      times.push_back(end - start);
      if (staged && FrameStatsOf(browser, &after)) stages.Add(before, after, start, end);
      TypeKey(VK_BACK);
      if (!WaitUntil([&] { return DarkPixels(host, kTypingGlyph) == 0; }, kKeyLimitMs)) {
        state.SkipWithError("Backspace did not clear the field in the window");
        return;
      }
      WaitWithMessages(kPauseMs);
    }
    state.SetIterationTime(Percentile(times, 0.5) / 1000.0);
  }
  state.counters["p50_ms"] = Percentile(times, 0.5);
  state.counters["p95_ms"] = Percentile(times, 0.95);
  state.counters["max_ms"] = Percentile(times, 1.0);
  state.counters["keys"] = static_cast<double>(times.size());
  if (!staged) return;
  auto median = [](const std::vector<double>& values) { return values.empty() ? -1 : Percentile(values, 0.5); };
  state.counters["sent_ms"] = median(stages.sent);
  state.counters["chromium_frame_ms"] = median(stages.rendered);
  state.counters["received_ms"] = median(stages.delivered);
  state.counters["decoded_ms"] = median(stages.decoded);
  state.counters["painted_ms"] = median(stages.painted);
  state.counters["seen_ms"] = median(stages.seen);
  state.counters["staged_keys"] = static_cast<double>(stages.seen.size());
  state.counters["keys_with_still"] = stages.keysWithStill;
  state.counters["stills_during_keys"] = stages.stillsDuringKeys;
}

}  // namespace

void RegisterTypingBenchmarks() {
  benchmark::RegisterBenchmark("BM_KeyToPixel", BM_KeyToPixel)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
}

}  // namespace bench
