// Frame composition: draws the surfaces of the visible windows, in the order the
// window system gives them, into one frame covering the bottom-most top-level window.
#include <algorithm>

#include "screen_parts.h"
#include "platform/compositor.h"

namespace platform {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Source-over with a premultiplied source: out = src + dst * (255 - srcAlpha) / 255.
uint32_t BlendPremultiplied(uint32_t src, uint32_t dst) {
  uint32_t alpha = src >> 24;
  if (alpha == 255) return src | kOpaque;
  if (alpha == 0 && (src & 0x00FFFFFFu) == 0) return dst;
  uint32_t keep = 255 - alpha;
  uint32_t out = kOpaque;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF;
    uint32_t d = (dst >> shift) & 0xFF;
    uint32_t c = s + (d * keep + 127) / 255;
    out |= std::min<uint32_t>(c, 255) << shift;
  }
  return out;
}

void DrawWindow(const VisibleWindow& window, const RECT& area, Frame& frame) {
  RECT visible = Intersect(Intersect(window.screenRect, window.clipRect), area);
  const SurfaceView& surface = window.surface;
  if (!surface.pixels) return;
  // The surface may lag behind a resize; draw only what it holds.
  RECT held{window.screenRect.left, window.screenRect.top, window.screenRect.left + surface.width,
            window.screenRect.top + surface.height};
  visible = Intersect(visible, held);
  for (LONG y = visible.top; y < visible.bottom; ++y) {
    const uint32_t* src =
        surface.pixels + static_cast<size_t>(y - window.screenRect.top) * surface.stride - window.screenRect.left;
    uint32_t* dst = frame.pixels.data() + static_cast<size_t>(y - area.top) * frame.width - area.left;
    for (LONG x = visible.left; x < visible.right; ++x) {
      dst[x] = window.blend == Blend::PerPixelAlpha ? BlendPremultiplied(src[x], dst[x]) : (src[x] | kOpaque);
    }
  }
}

}  // namespace

ComposedFrame ComposeScreen() {
  ComposedFrame result;
  RECT area{0, 0, 0, 0};
  bool first = true;
  ForEachVisibleWindow([&](const VisibleWindow& window) {
    if (first) {
      // Parents come before their children, so the first window is a top-level one.
      first = false;
      area = window.screenRect;
      result.topLevel = window.window;
      result.origin = POINT{area.left, area.top};
      result.frame.width = std::max<LONG>(0, area.right - area.left);
      result.frame.height = std::max<LONG>(0, area.bottom - area.top);
      result.frame.pixels.assign(static_cast<size_t>(result.frame.width) * result.frame.height, kOpaque);
    }
    DrawWindow(window, area, result.frame);
  });
  return result;
}

}  // namespace platform
