// The device's render buffers: the back buffer (a DIB section, so that Present is
// one BitBlt) and the depth buffer. A clear only notes the value of each row; rows
// are written when something reads them or covers them partly. A frame that is
// cleared and then fully drawn over therefore never pays for the clear.
//
// Likewise a back-buffer row that a draw covers with one row of a texture, texel for
// pixel, only notes where its texels are: a frame that shows a texture unscaled is
// then presented straight from the texture's memory, without the copy in between.
#pragma once

#include <cstdint>
#include <vector>

#include "common/dib_surface.h"

namespace platform {

// Which rows of a buffer hold something pending instead of their memory contents:
// one value for the whole row, or (colour buffers only) a row of texels to copy.
class PendingRows {
 public:
  void Resize(int height) {
    kinds_.assign(static_cast<size_t>(height), kNone);
    values_.assign(static_cast<size_t>(height), 0);
    texels_.assign(static_cast<size_t>(height), nullptr);
  }
  void SetAll(uint32_t value) {
    kinds_.assign(kinds_.size(), kValue);
    values_.assign(values_.size(), value);
  }
  void Set(int y, uint32_t value) {
    kinds_[y] = kValue;
    values_[y] = value;
  }
  void SetTexels(int y, const uint32_t* texels) {
    kinds_[y] = kTexels;
    texels_[y] = texels;
  }
  void Drop(int y) { kinds_[y] = kNone; }
  bool Pending(int y) const { return kinds_[y] != kNone; }
  bool HoldsValue(int y) const { return kinds_[y] == kValue; }
  bool HoldsTexels(int y) const { return kinds_[y] == kTexels; }
  uint32_t Value(int y) const { return values_[y]; }
  const uint32_t* Texels(int y) const { return texels_[y]; }

 private:
  enum Kind : uint8_t { kNone, kValue, kTexels };
  std::vector<uint8_t> kinds_;
  std::vector<uint32_t> values_;
  std::vector<const uint32_t*> texels_;
};

// Where the texels of deferred rows live: a texture's memory, also selected into a
// memory DC so that a frame made only of its rows can be shown with one BitBlt.
struct TexelSource {
  const void* owner = nullptr;  // the texture; null: no rows are deferred
  const uint32_t* pixels = nullptr;
  int strideBytes = 0;
  HDC dc = nullptr;
  bool opaque = false;  // copies set alpha to 1 (an X8 format on either side)
};

// dst[i] = src[i] with alpha 1, four pixels at a time.
void CopyOpaque(uint32_t* destination, const uint32_t* source, int count);

class ColourBuffer {
 public:
  bool Create(int width, int height, bool hasAlpha);
  void Destroy();
  int Width() const { return surface_.Width(); }
  int Height() const { return surface_.Height(); }
  bool HasAlpha() const { return hasAlpha_; }
  HDC Dc() const { return surface_.Dc(); }
  uint32_t* Row(int y) { return surface_.Row(y); }
  PendingRows& Rows() { return rows_; }

  // Fills x in [x0, x1) of every row in [y0, y1).
  void Fill(int x0, int y0, int x1, int y1, uint32_t value);
  void Materialise(int y);
  void MaterialiseAll();

  // Row y is to be a copy of texels (Width() of them) of source; rows deferred from
  // another source are written first.
  void DeferTexels(int y, const uint32_t* texels, const TexelSource& source);
  const TexelSource& DeferredSource() const { return source_; }
  // The texels of owner are about to change or go: rows deferred from it are written.
  void ReleaseTexels(const void* owner);
  // The same, when the rows' contents no longer matter (a discarded back buffer after
  // Present): they become pending value instead, at no cost.
  void DiscardTexels(const void* owner, uint32_t value);
  // Whether every row is deferred from the source, as one block of its memory; then
  // x, y is where the block starts in the source.
  bool WhollyDeferred(int* x, int* y) const;

 private:
  DibSurface surface_;
  PendingRows rows_;
  TexelSource source_;
  bool hasAlpha_ = false;
};

// Depth values as unsigned integers of the format's precision.
class DepthBuffer {
 public:
  void Create(int width, int height, int bits);
  void Destroy();
  bool Valid() const { return width_ > 0; }
  int Width() const { return width_; }
  uint32_t* Row(int y) { return values_.data() + static_cast<size_t>(y) * width_; }
  PendingRows& Rows() { return rows_; }
  uint32_t Quantise(float z) const;

  void Fill(int x0, int y0, int x1, int y1, uint32_t value);
  void Materialise(int y);

 private:
  std::vector<uint32_t> values_;
  PendingRows rows_;
  int width_ = 0;
  int height_ = 0;
  uint32_t maximum_ = 0;
};

}  // namespace platform
