// Paint of a dirty 1037 x 565 view through each back-end, beside a plain memcpy of
// the same bytes in the same run: the copy is the physical limit, since every
// back-end must at least have the engine copy its image once. The engine here is a
// stand-in whose wkePaint2 copies a prepared image, as an engine copies its frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchmarks.h"
#include "browser/engine_binding.h"
#include "browser/render/d2d_renderer.h"
#include "browser/render/d3d9_renderer.h"
#include "browser/render/gdi_renderer.h"
#include "graphics_test_support.h"
#include "win/windows.h"

namespace bench {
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

// The renderers reach the engine through the browser's bound table: for the time of
// one benchmark it is the stand-in, then the module again.
class StandInEngine {
 public:
  StandInEngine() {
    BindEngine([](const char* name) -> FARPROC {
      if (strcmp(name, "wkeIsDirty") == 0) return reinterpret_cast<FARPROC>(&AlwaysDirty);
      if (strcmp(name, "wkeSetDirty") == 0) return reinterpret_cast<FARPROC>(&SetDirty);
      if (strcmp(name, "wkePaint2") == 0) return reinterpret_cast<FARPROC>(&CopyImage);
      return nullptr;
    });
  }
  ~StandInEngine() { BindEngineModule(LoadLibraryA("wke.dll")); }
};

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

// The software Direct3D 9 module's switch between presenting unscaled texture rows
// straight from the texture (the default) and copying them into the back buffer.
void PresentFromTextures(bool allow) {
  auto control = reinterpret_cast<D3D9SoftwareControlProc>(
      GetProcAddress(LoadLibraryA("d3d9.dll"), "D3D9SoftwareControl"));
  if (control != nullptr) control(kD3D9ControlPresentFromTextures, allow ? 1 : 0);
}

template <typename Backend>
void PaintFrames(benchmark::State& state) {
  StandInEngine engine;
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

template <typename Backend>
void BM_Paint(benchmark::State& state) {
  PaintFrames<Backend>(state);
}

// Direct3D 9 as it was before frames were presented from the texture: for the
// comparison in the same run.
void BM_PaintDirect3D9Copied(benchmark::State& state) {
  PresentFromTextures(false);
  PaintFrames<D3D9Renderer>(state);
  PresentFromTextures(true);
}

}  // namespace

void RegisterPaintBenchmarks() {
  // On a shared machine a copy timed now and a paint timed a second later meet
  // different loads: each is the median of several repetitions.
  constexpr int kRepetitions = 5;
  auto add = [&](const char* name, auto function) {
    benchmark::RegisterBenchmark(name, function)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
  };
  add("BM_Memcpy", BM_Memcpy);
  add("BM_BitBltToWindow", BM_BitBltToWindow);
  add("BM_Paint/GDI", BM_Paint<GdiRenderer>);
  add("BM_Paint/Direct2D", BM_Paint<D2DRenderer>);
  add("BM_Paint/Direct3D9", BM_Paint<D3D9Renderer>);
  add("BM_Paint/Direct3D9_copied", BM_PaintDirect3D9Copied);
}

}  // namespace bench
