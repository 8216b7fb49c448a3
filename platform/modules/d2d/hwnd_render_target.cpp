/*
 * Software window render target. Between BeginDraw and EndDraw it blends premultiplied BGRA
 * bitmaps into a DIB back buffer and blits the result to the window. A frame that starts with one
 * whole bitmap, of the target's size and at opacity 1, drawn onto a blank buffer is not copied.
 * Its pixel block is held as pendingFrame and shown from its own DC at EndDraw. Materialise copies
 * it into the back buffer only if another draw follows. Draw calls return no errors: the first one
 * is kept and EndDraw reports it.
 */
#include "d2d/hwnd_render_target.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// Scales an 8-bit channel by factor/255 with rounding; for example, 200 at 128 gives (25600 + 127)
// / 255 = 100.
uint32_t Scale(uint32_t channel, uint32_t factor255) { return (channel * factor255 + 127) / 255; }

// Source over destination, both premultiplied, the source weighted by opacity.
uint32_t SourceOver(uint32_t source, uint32_t destination, uint32_t opacity255) {
  uint32_t result = 0;
  // The source alpha after opacity decides how much of the destination shows through.
  uint32_t sourceAlpha = Scale(source >> 24, opacity255);
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t s = Scale((source >> shift) & 0xFF, opacity255);
    uint32_t d = (destination >> shift) & 0xFF;
    // Premultiplied over is s + d × (1 − source alpha). For example, s 128 at alpha 128 over d 255
    // gives 128 + 127 = 255, and the min keeps rounding within 8 bits.
    uint32_t value = s + Scale(d, 255 - sourceAlpha);
    result |= std::min<uint32_t>(value, 255) << shift;
  }
  return result;
}

// Empty rectangles count as well ordered; reversed ones do not.
bool WellOrdered(const D2D1_RECT_F& r) { return r.left <= r.right && r.top <= r.bottom; }

}  // namespace

HwndRenderTarget::HwndRenderTarget(HWND window, D2D1_SIZE_U pixelSize, DWORD presentOptions)
    : refs("ID2D1HwndRenderTarget"), window(window), size(pixelSize), presentOptions(presentOptions) {}

// Releases a still-held pending frame's pixel reference.
HwndRenderTarget::~HwndRenderTarget() { DropPendingFrame(); }

HRESULT WINAPI HwndRenderTarget::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ID2D1HwndRenderTarget) {
    *object = static_cast<ID2D1HwndRenderTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT WINAPI HwndRenderTarget::CreateBitmapFromWicBitmap(IWICBitmapSource* source,
                                                           const D2D1_BITMAP_PROPERTIES* properties,
                                                           ID2D1Bitmap** bitmap) {
  RecordGraphicsCall("ID2D1HwndRenderTarget.CreateBitmapFromWicBitmap(%s)", properties ? "properties" : "null");
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  if (!source) return E_INVALIDARG;
  if (properties) {
    const D2D1_PIXEL_FORMAT& format = properties->pixelFormat;
    bool formatOk = format.format == DXGI_FORMAT_UNKNOWN || format.format == DXGI_FORMAT_B8G8R8A8_UNORM;
    bool alphaOk = format.alphaMode == D2D1_ALPHA_MODE_UNKNOWN || format.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED;
    if (!formatOk || !alphaOk) return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  }
  // Pauses the journal so the two modules' QueryInterface, snapshot and release calls are not
  // recorded as program calls.
  GraphicsJournalPause pause;  // the two modules' own traffic
  IWICBitmapSnapshot* snapshots = nullptr;
  HRESULT result = source->QueryInterface(IID_IWICBitmapSnapshot, reinterpret_cast<void**>(&snapshots));
  // A source without the private snapshot interface fails with QueryInterface's error.
  if (result != S_OK) return result;
  ISharedPixels* pixels = nullptr;
  result = snapshots->TakeSnapshot(&pixels);
  snapshots->Release();
  snapshots = nullptr;
  if (result != S_OK) return result;
  *bitmap = new D2dBitmap(this, pixels);
  return S_OK;
}

void WINAPI HwndRenderTarget::BeginDraw() {
  RecordGraphicsCall("ID2D1HwndRenderTarget.BeginDraw()");
  // A nested BeginDraw becomes the frame's error, reported by EndDraw, and the current frame stays
  // open.
  if (drawing) {
    Fail(D2DERR_WRONG_STATE);
    return;
  }
  drawing = true;
  firstError = S_OK;
}

// Only a frame's first error is kept.
void HwndRenderTarget::Fail(HRESULT error) {
  if (firstError == S_OK) firstError = error;
}

void HwndRenderTarget::DropPendingFrame() {
  if (pendingFrame) {
    GraphicsJournalPause pause;
    pendingFrame->Release();
    pendingFrame = nullptr;
  }
}

// Makes the back buffer hold the frame so far. It is recreated when the size differs, filled from
// a pending frame if one is held, and otherwise cleared if the last frame left it to be blanked.
// It returns false only when the surface cannot be made.
bool HwndRenderTarget::Materialise() {
  if (!backBuffer.Valid() || backBuffer.Width() != static_cast<int>(size.width) ||
      backBuffer.Height() != static_cast<int>(size.height)) {
    if (!backBuffer.Create(static_cast<int>(size.width), static_cast<int>(size.height))) return false;
    backBufferBlank = false;  // a new surface is zero already
  }
  if (pendingFrame) {
    SharedPixelsInfo info{};
    pendingFrame->Describe(&info);
    // Copied row by row because the snapshot's stride may differ from the buffer's; each row
    // copies width × 4 bytes.
    for (int y = 0; y < backBuffer.Height(); ++y)
      memcpy(backBuffer.Row(y), reinterpret_cast<const uint8_t*>(info.pixels) + static_cast<size_t>(y) * info.strideBytes,
             static_cast<size_t>(backBuffer.StrideBytes()));
    DropPendingFrame();
  } else if (backBufferBlank) {
    memset(backBuffer.Pixels(), 0, static_cast<size_t>(backBuffer.StrideBytes()) * backBuffer.Height());
  }
  // The buffer now holds the current contents, so later draws must not clear it.
  backBufferBlank = false;
  return true;
}

void WINAPI HwndRenderTarget::DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, float opacity,
                                         DWORD interpolationMode, const D2D1_RECT_F* source) {
  RecordGraphicsCall("ID2D1HwndRenderTarget.DrawBitmap(%s,%g,%u,%s)", destination ? "rect" : "null", opacity,
                     interpolationMode, source ? "rect" : "null");
  if (!drawing) return Fail(D2DERR_WRONG_STATE);
  if (!bitmap) return Fail(E_INVALIDARG);
  auto* ours = static_cast<D2dBitmap*>(bitmap);
  // A bitmap made by another target is refused.
  if (ours->Owner() != this) return Fail(D2DERR_WRONG_RESOURCE_DOMAIN);
  if (interpolationMode > D2D1_BITMAP_INTERPOLATION_MODE_LINEAR) return Fail(E_INVALIDARG);
  // FIXME: linear filtering is not built; the program draws nearest neighbour only.
  if (interpolationMode != D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR) return Fail(E_NOTIMPL);

  const SharedPixelsInfo& info = ours->Info();
  const float width = static_cast<float>(info.width), height = static_cast<float>(info.height);
  D2D1_RECT_F to = destination ? *destination : D2D1_RECT_F{0, 0, width, height};
  D2D1_RECT_F from = source ? *source : D2D1_RECT_F{0, 0, width, height};
  // Reversed rectangles draw nothing and leave no error.
  if (!WellOrdered(to) || !WellOrdered(from)) return;  // nothing drawn, no error
  opacity = std::clamp(opacity, 0.0f, 1.0f);

  const bool wholeTarget = to.left == 0 && to.top == 0 && to.right == static_cast<float>(size.width) &&
                           to.bottom == static_cast<float>(size.height);
  const bool wholeBitmap = from.left == 0 && from.top == 0 && from.right == width && from.bottom == height;
  const bool sameSize = info.width == static_cast<int>(size.width) && info.height == static_cast<int>(size.height);
  // When the whole bitmap covers the whole target at the same size and full opacity, on a blank
  // buffer with no frame pending, the bitmap's pixels are the frame, and only a reference is
  // taken.
  if (wholeTarget && wholeBitmap && sameSize && opacity == 1.0f && backBufferBlank && !pendingFrame) {
    // Source over transparent black is the source itself.
    pendingFrame = ours->Pixels();
    pendingFrame->AddRef();
    return;
  }
  // Any other draw first turns a pending frame into back-buffer pixels.
  if (!Materialise()) return Fail(E_OUTOFMEMORY);
  Blend(*ours, to, opacity, from);
}

void HwndRenderTarget::Blend(const D2dBitmap& bitmap, const D2D1_RECT_F& to, float opacity,
                             const D2D1_RECT_F& from) {
  const SharedPixelsInfo& info = bitmap.Info();
  if (to.right <= to.left || to.bottom <= to.top) return;
  const uint32_t opacity255 = static_cast<uint32_t>(std::lround(opacity * 255.0f));
  // Source pixels per destination pixel; for example, from 0..100 drawn to 0..200 gives 0.5.
  const double scaleX = (from.right - from.left) / (to.right - to.left);
  const double scaleY = (from.bottom - from.top) / (to.bottom - to.top);
  // Pixels whose centres lie inside the destination rectangle.
  const int x0 = std::max(0, static_cast<int>(std::ceil(to.left - 0.5f)));
  // Pixel x is drawn when its centre x + 0.5 lies in [left, right), clipped to the target. For
  // example, left 10.2 gives ceil(9.7) = 10, and right 20.5 gives 20, which excludes pixel 20.
  const int x1 = std::min(static_cast<int>(size.width), static_cast<int>(std::ceil(to.right - 0.5f)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(to.top - 0.5f)));
  const int y1 = std::min(static_cast<int>(size.height), static_cast<int>(std::ceil(to.bottom - 0.5f)));
  for (int y = y0; y < y1; ++y) {
    // Nearest sample under the destination centre: with scale 0.5 and both tops 0, y 3 gives
    // floor(1.75) = 1. The clamp keeps edge rows in range.
    int sy = static_cast<int>(std::floor(from.top + (y + 0.5 - to.top) * scaleY));
    sy = std::clamp(sy, 0, info.height - 1);
    const uint32_t* sourceRow =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(info.pixels) + static_cast<size_t>(sy) * info.strideBytes);
    uint32_t* row = backBuffer.Row(y);
    for (int x = x0; x < x1; ++x) {
      int sx = static_cast<int>(std::floor(from.left + (x + 0.5 - to.left) * scaleX));
      sx = std::clamp(sx, 0, info.width - 1);
      row[x] = SourceOver(sourceRow[sx], row[x], opacity255);
    }
  }
}

HRESULT WINAPI HwndRenderTarget::EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) {
  if (tag1) *tag1 = 0;
  if (tag2) *tag2 = 0;
  // EndDraw without a BeginDraw fails and changes nothing.
  if (!drawing) {
    RecordGraphicsCall("ID2D1HwndRenderTarget.EndDraw() -> 0x%08X", static_cast<unsigned>(D2DERR_WRONG_STATE));
    return D2DERR_WRONG_STATE;
  }
  drawing = false;
  HRESULT result = firstError;
  // Cleared for the next frame.
  firstError = S_OK;
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  if (width > 0 && height > 0) {
    bool shown = false;
    // A pending frame is shown from the snapshot's DC without a copy. With RETAIN_CONTENTS it goes
    // through Materialise instead, so the buffer keeps the frame for the next one.
    if (pendingFrame && !(presentOptions & D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS)) {
      SharedPixelsInfo info{};
      pendingFrame->Describe(&info);
      shown = ShowDcInWindow(info.dc, window, width, height);
      DropPendingFrame();
    } else if (Materialise()) {
      shown = backBuffer.ShowIn(window, width, height);
    } else if (result == S_OK) {
      result = E_OUTOFMEMORY;
    }
    // A blit that fails because the window is gone tells the caller to recreate the target.
    if (!shown && result == S_OK && !IsWindow(window)) result = D2DERR_RECREATE_TARGET;
  }
  // Without retained contents, the next frame starts from transparent black; Materialise does the
  // clearing later.
  if (!(presentOptions & D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS)) backBufferBlank = true;
  RecordGraphicsCall("ID2D1HwndRenderTarget.EndDraw() -> 0x%08X", static_cast<unsigned>(result));
  return result;
}

HRESULT WINAPI HwndRenderTarget::Resize(const D2D1_SIZE_U* pixelSize) {
  // A null size is refused before journaling.
  if (!pixelSize) return E_INVALIDARG;
  RecordGraphicsCall("ID2D1HwndRenderTarget.Resize(%u,%u)", pixelSize->width, pixelSize->height);
  if (pixelSize->width > 16384 || pixelSize->height > 16384) return E_INVALIDARG;
  // The pending frame and the buffer are dropped, and Materialise rebuilds the buffer at the new
  // size.
  DropPendingFrame();
  size = *pixelSize;
  backBuffer.Destroy();
  backBufferBlank = true;
  return S_OK;
}

}  // namespace platform
