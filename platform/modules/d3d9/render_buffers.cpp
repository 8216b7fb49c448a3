/*
 * Writes pending rows of the colour and depth buffers into memory on demand and records new ones.
 * Fill turns full-width spans into per-row pending values and writes only partial rows, after
 * materialising that row first. The colour buffer tracks one texel source at a time: deferring
 * from another source, or releasing the current owner, copies its rows out before the texels
 * change or the source is replaced.
 */
#include "d3d9/render_buffers.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace platform {

// ORing in 0xFF000000 sets every alpha byte to 255; the vector loop covers four pixels per step
// with unaligned access, and the scalar tail covers count % 4, e.g. 3 for a width of 11.
void CopyOpaque(uint32_t* destination, const uint32_t* source, int count) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_or_si128(pixels, alpha));
  }
  for (; i < count; ++i) destination[i] = source[i] | 0xFF000000u;
}

bool ColourBuffer::Create(int width, int height, bool hasAlpha) {
  if (!surface_.Create(width, height)) return false;
  rows_.Resize(height);
  hasAlpha_ = hasAlpha;
  return true;
}

void ColourBuffer::Destroy() {
  surface_.Destroy();
  rows_.Resize(0);
  source_ = TexelSource{};
}

void ColourBuffer::Materialise(int y) {
  if (rows_.HoldsValue(y)) {
    std::fill_n(surface_.Row(y), surface_.Width(), rows_.Value(y));
  } else if (rows_.HoldsTexels(y)) {
    if (source_.opaque)
      CopyOpaque(surface_.Row(y), rows_.Texels(y), surface_.Width());
    else
      std::copy_n(rows_.Texels(y), surface_.Width(), surface_.Row(y));
  }
  rows_.Drop(y);
}

void ColourBuffer::DeferTexels(int y, const uint32_t* texels, const TexelSource& source) {
  // A single source_ describes every texel row, so a change of owner or opacity first copies the
  // old rows out under the old settings.
  if (source_.owner != source.owner || source_.opaque != source.opaque) {
    ReleaseTexels(source_.owner);
    source_ = source;
  }
  rows_.SetTexels(y, texels);
}

void ColourBuffer::ReleaseTexels(const void* owner) {
  if (owner == nullptr || owner != source_.owner) return;
  for (int y = 0; y < surface_.Height(); ++y)
    if (rows_.HoldsTexels(y)) Materialise(y);
  source_ = TexelSource{};
}

void ColourBuffer::DiscardTexels(const void* owner, uint32_t value) {
  if (owner == nullptr || owner != source_.owner) return;
  for (int y = 0; y < surface_.Height(); ++y)
    if (rows_.HoldsTexels(y)) rows_.Set(y, value);
  source_ = TexelSource{};
}

bool ColourBuffer::WhollyDeferred(int* x, int* y) const {
  if (source_.owner == nullptr || surface_.Height() == 0) return false;
  const uint8_t* first = reinterpret_cast<const uint8_t*>(rows_.Texels(0));
  for (int row = 0; row < surface_.Height(); ++row)
    if (!rows_.HoldsTexels(row) ||
        reinterpret_cast<const uint8_t*>(rows_.Texels(row)) != first + static_cast<size_t>(row) * source_.strideBytes)
      return false;
  // The block's byte offset gives its position: offset 8200 with a stride of 4096 is row 2, and
  // the remaining 8 bytes over 4 bytes per pixel is column 2.
  const size_t offset = static_cast<size_t>(first - reinterpret_cast<const uint8_t*>(source_.pixels));
  *y = static_cast<int>(offset / static_cast<size_t>(source_.strideBytes));
  *x = static_cast<int>(offset % static_cast<size_t>(source_.strideBytes) / 4);
  return true;
}

void ColourBuffer::MaterialiseAll() {
  for (int y = 0; y < surface_.Height(); ++y) Materialise(y);
}

void ColourBuffer::Fill(int x0, int y0, int x1, int y1, uint32_t value) {
  for (int y = y0; y < y1; ++y) {
    // A full-width row needs no write; it becomes a pending value, replacing whatever was pending,
    // texels included.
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
  // The largest value for the bit depth, e.g. 65535 for 16 bits; 32 bits takes all ones because 1u
  // shifted by 32 is undefined.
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
  // With 16 bits, z 0.5 gives llround(32767.5), which is 32768.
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
