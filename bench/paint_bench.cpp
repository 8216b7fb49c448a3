// Paint of a dirty 1037 x 565 view through each back-end, beside a plain memcpy of
// the same bytes in the same run: the copy is the physical limit, since every
// back-end must at least have the engine copy its image once. The engine here is a
// stand-in whose wkePaint2 copies a prepared image, as an engine copies its frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine_binding.h"
#include "graphics_test_support.h"
#include "platform/modules.h"
#include "render/d2d_renderer.h"
#include "render/d3d9_renderer.h"
#include "render/gdi_renderer.h"
#include "win/windows.h"

namespace {

constexpr int kWidth = 1037;
constexpr int kHeight = 565;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

std::vector<uint32_t>& EngineImage() {
  static std::vector<uint32_t> image = [] {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8;
    return pixels;
  }();
  return image;
}

uint8_t WKE_CALL AlwaysDirty(wkeWebView) { return 1; }
void WKE_CALL SetDirty(wkeWebView, bool) {}
void WKE_CALL CopyImage(wkeWebView, void* bits, int pitch) {
  const int rowBytes = kWidth * 4;
  if (pitch == 0 || pitch == rowBytes) {
    memcpy(bits, EngineImage().data(), kBytes);
    return;
  }
  for (int y = 0; y < kHeight; ++y)
    memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch, EngineImage().data() + size_t(y) * kWidth, rowBytes);
}

void BindBenchEngine() {
  BindEngine([](const char* name) -> FARPROC {
    if (strcmp(name, "wkeIsDirty") == 0) return reinterpret_cast<FARPROC>(&AlwaysDirty);
    if (strcmp(name, "wkeSetDirty") == 0) return reinterpret_cast<FARPROC>(&SetDirty);
    if (strcmp(name, "wkePaint2") == 0) return reinterpret_cast<FARPROC>(&CopyImage);
    return nullptr;
  });
}

const wkeWebView kView = reinterpret_cast<wkeWebView>(0x1234);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> destination(size_t(kWidth) * kHeight);
  for (auto _ : state) {
    memcpy(destination.data(), EngineImage().data(), kBytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// The platform's share of every back-end: one BitBlt of the view's size from a DIB
// section onto the window.
void BM_BitBltToWindow(benchmark::State& state) {
  graphics_test::HostWindow window(kWidth, kHeight);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  memcpy(bits, EngineImage().data(), kBytes);
  for (auto _ : state) {
    HDC dc = GetDC(window.Host());
    BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
    ReleaseDC(window.Host(), dc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

template <typename Backend>
void BM_Paint(benchmark::State& state) {
  graphics_test::HostWindow window(kWidth, kHeight);
  Backend renderer;
  if (!renderer.Init(window.Host())) {
    state.SkipWithError("Init failed");
    return;
  }
  renderer.Paint(kView);  // the first frame makes the buffers
  for (auto _ : state) renderer.Paint(kView);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
  renderer.Release();
}

// Keeps each benchmark's time per iteration, to print the ratios to the copy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BitBltToWindow);
BENCHMARK_TEMPLATE(BM_Paint, GdiRenderer)->Name("BM_Paint/GDI");
BENCHMARK_TEMPLATE(BM_Paint, D2DRenderer)->Name("BM_Paint/Direct2D");
BENCHMARK_TEMPLATE(BM_Paint, D3D9Renderer)->Name("BM_Paint/Direct3D9");

int main(int argc, char** argv) {
  platform::SetModuleFolder(MODULE_DIR);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BindBenchEngine();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto copy = reporter.times.find("BM_Memcpy");
  if (copy != reporter.times.end() && copy->second > 0) {
    // CPU time: the machine may be shared, and waiting for it is no cost of ours.
    printf("CPU time of %dx%d against memcpy of the same %zu bytes:", kWidth, kHeight, kBytes);
    for (const char* name : {"BM_BitBltToWindow", "BM_Paint/GDI", "BM_Paint/Direct2D", "BM_Paint/Direct3D9"}) {
      auto found = reporter.times.find(name);
      if (found != reporter.times.end()) printf("  %s %.2fx", name, found->second / copy->second);
    }
    printf("\n");
  }
  benchmark::Shutdown();
  CoUninitialize();
  return 0;
}
