#include "d3d9/render_buffers.h"

#include <algorithm>
#include <cmath>

namespace platform {

bool ColourBuffer::Create(int width, int height, bool hasAlpha) {
  if (!surface_.Create(width, height)) return false;
  rows_.Resize(height);
  hasAlpha_ = hasAlpha;
  return true;
}

void ColourBuffer::Destroy() {
  surface_.Destroy();
  rows_.Resize(0);
}

void ColourBuffer::Materialise(int y) {
  if (!rows_.Pending(y)) return;
  std::fill_n(surface_.Row(y), surface_.Width(), rows_.Value(y));
  rows_.Drop(y);
}

void ColourBuffer::MaterialiseAll() {
  for (int y = 0; y < surface_.Height(); ++y) Materialise(y);
}

void ColourBuffer::Fill(int x0, int y0, int x1, int y1, uint32_t value) {
  for (int y = y0; y < y1; ++y) {
    if (x0 == 0 && x1 == surface_.Width()) {
      rows_.Set(y, value);
      continue;
    }
    Materialise(y);
    std::fill(surface_.Row(y) + x0, surface_.Row(y) + x1, value);
  }
}

void DepthBuffer::Create(int width, int height, int bits) {
  width_ = width;
  height_ = height;
  maximum_ = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  values_.assign(static_cast<size_t>(width) * height, maximum_);
  rows_.Resize(height);
}

void DepthBuffer::Destroy() {
  values_.clear();
  values_.shrink_to_fit();
  rows_.Resize(0);
  width_ = height_ = 0;
}

uint32_t DepthBuffer::Quantise(float z) const {
  double clamped = std::clamp(static_cast<double>(z), 0.0, 1.0);
  return static_cast<uint32_t>(std::llround(clamped * maximum_));
}

void DepthBuffer::Materialise(int y) {
  if (!rows_.Pending(y)) return;
  std::fill_n(Row(y), width_, rows_.Value(y));
  rows_.Drop(y);
}

void DepthBuffer::Fill(int x0, int y0, int x1, int y1, uint32_t value) {
  for (int y = y0; y < y1; ++y) {
    if (x0 == 0 && x1 == width_) {
      rows_.Set(y, value);
      continue;
    }
    Materialise(y);
    std::fill(Row(y) + x0, Row(y) + x1, value);
  }
}

}  // namespace platform
