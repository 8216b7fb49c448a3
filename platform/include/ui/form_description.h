// A form as data: every control with kind, parent, place, size, caption, font,
// colours, cursor and pictures, the form's timers and its arrangements. Texts are
// program text (GBK bytes); places and sizes are logical pixels (96 to the inch).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

enum class ControlKind { ListBox, PushButton, ImageButton, Label, PictureBox, GroupBox, TabControl, TabPage, Form };
enum class CursorKind { Arrow, Hand };
enum class FontWeight { Regular, Bold };

struct FontSpec {
  std::string face;  // GBK, e.g. "黑体" or "宋体"; empty: the toolkit's default face
  int heightPx = 12;  // character height in pixels
  FontWeight weight = FontWeight::Regular;
};

// A picture: 32-bit pixels 0xAARRGGBB, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct ControlSpec {
  std::string name;     // GBK, e.g. "开始按钮"
  ControlKind kind = ControlKind::Label;
  std::string parent;   // name of the parent control; empty: the form itself
  int left = 0, top = 0, width = 0, height = 0;
  std::string caption;  // GBK
  FontSpec font;
  Colour text{0, 0, 0};
  Colour background{255, 255, 255};
  bool transparentBackground = false;  // labels drawn over the parent's picture
  CursorKind cursor = CursorKind::Arrow;
  std::vector<std::string> items;       // list box items, GBK
  std::vector<Picture> pictures;        // picture box: [0]; image button: normal, over, pressed
  bool raised = false;  // lies above its siblings created after it
};

struct TimerSpec {
  std::string name;
  int periodMs = 0;
};

// A form's arrangement: places and sizes for the form and its controls, by name.
enum class Dimension { Width, Height, Left, Top };
struct ArrangementRow {
  std::string control;  // empty: the form itself
  Dimension dimension;
  int value;
};
struct ArrangementSpec {
  std::string name;
  std::vector<ArrangementRow> rows;  // applied in this order
};

struct FormSpec {
  std::string caption;
  int left = 0, top = 0, width = 0, height = 0;
  Picture background;
  std::vector<ControlSpec> controls;  // parents before children; tab pages in page order
  std::vector<TimerSpec> timers;
  std::vector<ArrangementSpec> arrangements;
};

}  // namespace ui
