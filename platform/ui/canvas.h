// A control's drawing surface in memory: it paints here, then the whole canvas goes
// to the window's device context in one BitBlt.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/form_description.h"
#include "win/types.h"

namespace ui {

uint32_t Pack(Colour colour);

class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

  void Fill(const RECT& area, Colour colour);
  void Fill(Colour colour) { Fill(RECT{0, 0, width_, height_}, colour); }
  void Frame(const RECT& area, Colour colour);  // one-pixel outline
  // Blends colour into one pixel with a coverage of 0 to 255.
  void Blend(int x, int y, Colour colour, int coverage);
  // Draws the picture scaled into area (box-filtered when shrinking).
  void DrawPicture(const Picture& picture, const RECT& area);
  // Copies the picture's pixels starting at (sourceX, sourceY) to the canvas origin.
  void DrawPictureAt(const Picture& picture, int sourceX, int sourceY);

  // Puts the canvas into the window's device context.
  void Present(HDC dc) const;

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};

// A picture scaled to width by height (box filter when shrinking, nearest when growing).
Picture ScalePicture(const Picture& picture, int width, int height);

}  // namespace ui
