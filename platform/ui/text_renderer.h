// Text with FreeType from the CJK fonts: "黑体" is drawn with WenQuanYi Micro Hei,
// "宋体" with AR PL UMing CN, any other face with the first. Heights are character
// heights in pixels (the em size); bold is FreeType's emboldening.
#pragma once

#include <functional>
#include <string>

#include "ui/form_description.h"

namespace ui {

struct TextMetrics {
  int ascent = 0;      // baseline below the top of the line box
  int lineHeight = 0;  // distance between lines
};

// Receives one pixel of coverage (1 to 255) at (x, y).
using CoverageSink = std::function<void(int x, int y, int coverage)>;

TextMetrics MeasureFont(const FontSpec& font);
int MeasureWidth(const std::u16string& text, const FontSpec& font);
// Renders the text with the top of its line box at top; answers the width drawn.
int RenderText(const std::u16string& text, const FontSpec& font, int left, int top, const CoverageSink& sink);

}  // namespace ui
