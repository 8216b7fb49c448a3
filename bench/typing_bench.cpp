// Key to pixel: a browser object on the Chromium engine in a window, the typing
// page's field focused by a click, and keys injected at the screen as the SDL screen
// posts them (key down, key up). Each key's time runs from the
// injection to the first moment the window's pixels show the typed glyph; then
// Backspace clears the field and the next key follows. The benchmark's time is the
// median; the counters give the median and the 95th percentile.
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
  for (auto _ : state) {
    times.clear();
    for (int key = 0; key < kKeys; ++key) {
      const double start = MonotonicMs();
      TypeKey('M');
      if (!WaitUntil([&] { return DarkPixels(host, kTypingGlyph) >= kGlyphPixels; }, kKeyLimitMs)) {
        state.SkipWithError("a typed key did not show in the window");
        return;
      }
      times.push_back(MonotonicMs() - start);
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
}

}  // namespace

void RegisterTypingBenchmarks() {
  benchmark::RegisterBenchmark("BM_KeyToPixel", BM_KeyToPixel)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
}

}  // namespace bench
