// The device's render buffers: the back buffer (a DIB section, so that Present is
// one BitBlt) and the depth buffer. A clear only notes the value of each row; rows
// are written when something reads them or covers them partly. A frame that is
// cleared and then fully drawn over therefore never pays for the clear.
#pragma once

#include <cstdint>
#include <vector>

#include "common/dib_surface.h"

namespace platform {

// Which rows of a buffer hold one pending value instead of their memory contents.
class PendingRows {
 public:
  void Resize(int height) {
    pending_.assign(static_cast<size_t>(height), 0);
    values_.assign(static_cast<size_t>(height), 0);
  }
  void SetAll(uint32_t value) {
    pending_.assign(pending_.size(), 1);
    values_.assign(values_.size(), value);
  }
  void Set(int y, uint32_t value) {
    pending_[y] = 1;
    values_[y] = value;
  }
  void Drop(int y) { pending_[y] = 0; }
  bool Pending(int y) const { return pending_[y] != 0; }
  uint32_t Value(int y) const { return values_[y]; }

 private:
  std::vector<uint8_t> pending_;
  std::vector<uint32_t> values_;
};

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

 private:
  DibSurface surface_;
  PendingRows rows_;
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
