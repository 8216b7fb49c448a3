// Page scripts, their values as program text and integers, and the whole-page
// snapshot as a BMP file image.
#include <cstring>
#include <limits>
#include <new>

#include "engine_binding.h"
#include "wke_browser.h"

namespace {

constexpr size_t kBmpHeaderBytes = 54;
constexpr int32_t kPixelsPerMetre = 3780;

void Put16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }
void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

void WriteBmpHeaders(uint8_t* file, int32_t width, int32_t height, uint32_t pixelBytes) {
  file[0] = 'B';
  file[1] = 'M';
  Put32(file + 2, static_cast<uint32_t>(kBmpHeaderBytes) + pixelBytes);
  Put32(file + 10, static_cast<uint32_t>(kBmpHeaderBytes));
  Put32(file + 14, 40);
  Put32(file + 18, static_cast<uint32_t>(width));
  Put32(file + 22, static_cast<uint32_t>(-height));  // negative: rows top to bottom
  Put16(file + 26, 1);
  Put16(file + 28, 32);
  Put32(file + 30, 0);
  Put32(file + 34, pixelBytes);
  Put32(file + 38, static_cast<uint32_t>(kPixelsPerMetre));
  Put32(file + 42, static_cast<uint32_t>(kPixelsPerMetre));
}

// The pixel bytes of a cw by ch page, or false when the file would not fit 32 bits.
bool PixelBytesFor(int32_t width, int32_t height, uint32_t* pixelBytes) {
  if (width < 0 || height < 0) return false;
  uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (bytes > std::numeric_limits<uint32_t>::max() - kBmpHeaderBytes) return false;
  *pixelBytes = static_cast<uint32_t>(bytes);
  return true;
}

}  // namespace

JsValue WkeBrowser::RunJS(const std::string& script) {
  ByteBuffer wide = TextToWide(script);
  return Engine().wkeRunJSW(webView.load(), WideData(wide));
}

JsValue WkeBrowser::RunJSWide(const ByteBuffer& script) { return Engine().wkeRunJSW(webView.load(), WideData(script)); }

jsExecState WkeBrowser::GlobalExec() { return Engine().wkeGlobalExec(webView.load()); }

ByteBuffer WkeBrowser::CapturePage() {
  wkeWebView view = webView.load();
  if (view == nullptr) return {};
  const EngineFunctions& engine = Engine();
  engine.wkeRunJS(view, "document.body.style.overflow='hidden'");
  int32_t contentWidth = engine.wkeGetContentWidth(view);
  int32_t contentHeight = engine.wkeGetContentHeight(view);
  int32_t width = engine.wkeGetWidth(view);
  int32_t height = engine.wkeGetHeight(view);

  ByteBuffer file;
  uint32_t pixelBytes = 0;
  // A page too large for a 32-bit file, or for memory, gives an empty array; the
  // view and the page are put back all the same.
  if (PixelBytesFor(contentWidth, contentHeight, &pixelBytes)) {
    engine.wkeResize(view, contentWidth, contentHeight);
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[pixelBytes > 0 ? pixelBytes : 1]());
    uint8_t* output = nullptr;
    if (pixels != nullptr) {
      try {
        file.assign(kBmpHeaderBytes + pixelBytes, 0);
        output = file.data();
      } catch (const std::bad_alloc&) {
        file.clear();
      }
    }
    if (output != nullptr) {
      engine.wkePaint2(view, pixels.get(), 0);
      WriteBmpHeaders(output, contentWidth, contentHeight, pixelBytes);
      if (pixelBytes > 0) std::memcpy(output + kBmpHeaderBytes, pixels.get(), pixelBytes);
    }
  }
  engine.wkeResize(view, width, height);
  engine.wkeRunJS(view, "document.body.style.overflow='visible'");
  return file;
}

std::string JsValueToText(jsExecState state, JsValue value) {
  return WideStringToText(Engine().wkeJSToTempStringW(state, value));
}

int32_t JsValueToInt(jsExecState state, JsValue value) { return Engine().wkeJSToInt(state, value); }
