// The pieces every toolkit window procedure shares: class registration, state
// lookup, painting through a canvas, the form's picture under a window, and the
// mouse tracking of buttons.
#include <algorithm>
#include <mutex>

#include "control_state.h"
#include "text_renderer.h"
#include "ui/control.h"
#include "ui/form_description.h"

namespace ui {
namespace {

// One row per control kind: the class name registered for it and the window procedure that class
// uses.
struct ClassRow {
  ControlKind kind;
  const char16_t* name;
  WNDPROC procedure;
};

// Each kind appears once, and the order matters only for ClassNameFor's fallback, which takes the
// first row (the list box class).
const ClassRow kClasses[] = {
    {ControlKind::ListBox, u"PromoListBox", ListBoxProc},
    {ControlKind::PushButton, u"PromoPushButton", PushButtonProc},
    {ControlKind::ImageButton, u"PromoImageButton", ImageButtonProc},
    {ControlKind::Label, u"PromoLabel", LabelProc},
    {ControlKind::PictureBox, u"PromoPictureBox", PictureBoxProc},
    {ControlKind::GroupBox, u"PromoGroupBox", GroupBoxProc},
    {ControlKind::TabControl, u"PromoTabControl", TabControlProc},
    {ControlKind::TabPage, u"PromoTabPage", TabPageProc},
    {ControlKind::Form, u"PromoForm", FormProc},
};

}  // namespace

// call_once makes the nine RegisterClassW calls happen once per process, even when several threads
// build forms. Later calls return straight away. Only the form class gets the program icon; every
// child class leaves hIcon empty.
void RegisterToolkitClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const ClassRow& row : kClasses) {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = row.procedure;
      windowClass.lpszClassName = AsWide(row.name);
      if (row.kind == ControlKind::Form) windowClass.hIcon = ProgramIcon();
      RegisterClassW(&windowClass);
    }
  });
}

// A kind with no row gets the list box class name, so the window is still created with some
// toolkit procedure.
LPCWSTR ClassNameFor(ControlKind kind) {
  for (const ClassRow& row : kClasses)
    if (row.kind == kind) return AsWide(row.name);
  return AsWide(kClasses[0].name);
}

// Answers whatever GWL_USERDATA holds, read as a LONG and widened. It is null until Attach in
// form.cpp stores a state, which is why every procedure checks for null and falls back to
// DefWindowProcW.
ControlState* StateOf(HWND window) {
  return reinterpret_cast<ControlState*>(static_cast<uintptr_t>(GetWindowLongW(window, GWL_USERDATA)));
}

// Asks for the length first and allocates one more unit for the terminator GetWindowTextW writes.
// The string is then cut to the count actually copied, so a failed copy (0) gives an empty string.
std::u16string WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int copied = GetWindowTextW(window, AsWide(text.data()), length + 1);
  text.resize(static_cast<size_t>(std::max(0, copied)));
  return text;
}

SIZE ClientSize(HWND window) {
  RECT rect{0, 0, 0, 0};
  GetClientRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Each coordinate is a signed 16-bit half. A captured drag left of the window, with 0xFFF6 in the
// low word, reads as -10, not 65526.
POINT PointFromLParam(LPARAM lParam) {
  return POINT{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
               static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
}

// Client coordinates with the right and bottom edges excluded: in a 100-wide window x = 99 is
// inside and x = 100 is not.
bool Contains(HWND window, POINT point) {
  SIZE size = ClientSize(window);
  return point.x >= 0 && point.y >= 0 && point.x < size.cx && point.y < size.cy;
}

// The canvas is the size of the whole client area and is presented in one piece. The painter must
// therefore cover every pixel, not just the invalid rectangle.
void PaintWith(HWND window, const std::function<void(Canvas&)>& painter) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  SIZE size = ClientSize(window);
  Canvas canvas(size.cx, size.cy);
  painter(canvas);
  canvas.Present(dc);
  EndPaint(window, &paint);
}

// RenderText reports each pixel it touches with a coverage, and the canvas blends the colour into
// that pixel by that amount. The return value is RenderText's, passed on unchanged.
int DrawText(Canvas& canvas, const std::u16string& text, const FontSpec& font, Colour colour, int left, int top) {
  return RenderText(text, font, left, top,
                    [&](int x, int y, int coverage) { canvas.Blend(x, y, colour, coverage); });
}

void PaintFormPicture(const Picture& picture, int formWidth, int formHeight, int offsetX, int offsetY,
                      Canvas& canvas) {
  // An empty picture leaves the canvas untouched, so the caller's earlier fill shows.
  if (picture.width <= 0 || picture.height <= 0) return;
  // A picture at least as large as the form in both directions is drawn unscaled. A picture
  // smaller in either direction goes through the stretch below.
  if (picture.width >= formWidth && picture.height >= formHeight) {
    canvas.DrawPictureAt(picture, offsetX, offsetY);
    return;
  }
  // A picture smaller than the form is stretched over it.
  for (int y = 0; y < canvas.Height(); ++y) {
    // Nearest-neighbour sampling. Canvas row y lies at form row offsetY + y, which is mapped
    // proportionally into the picture. Example: a 200-high picture, a 400-high form and a window
    // at offsetY 100 give canvas row 10 → form row 110 → picture row 110*200/400 = 55. The clamp
    // keeps rows past the form's edge on the picture's last row.
    int py = std::clamp((offsetY + y) * picture.height / std::max(1, formHeight), 0, picture.height - 1);
    uint32_t* row = canvas.Row(y);
    for (int x = 0; x < canvas.Width(); ++x) {
      // The same mapping for columns. max(1, …) avoids dividing by zero for a form of no width.
      int px = std::clamp((offsetX + x) * picture.width / std::max(1, formWidth), 0, picture.width - 1);
      row[x] = picture.pixels[static_cast<size_t>(py) * picture.width + px] | 0xFF000000u;
    }
  }
}

// The fallback fill stays wherever there is no state, form or picture. The offset is taken from
// both client origins in screen coordinates, so it also holds for windows nested in tab pages or
// group boxes.
void PaintFormBackgroundUnder(HWND window, Canvas& canvas, Colour fallback) {
  canvas.Fill(fallback);
  ControlState* state = StateOf(window);
  if (!state || !state->form || !state->formBackground) return;
  POINT at{0, 0}, formAt{0, 0};
  ClientToScreen(window, &at);
  ClientToScreen(state->form, &formAt);
  SIZE formSize = ClientSize(state->form);
  PaintFormPicture(*state->formBackground, formSize.cx, formSize.cy, at.x - formAt.x, at.y - formAt.y, canvas);
}

// Messages other than the six handled here answer false, so the calling procedure handles them.
bool TrackButtonMouse(HWND window, UINT message, LPARAM lParam, ControlState& state) {
  switch (message) {
    case WM_MOUSEMOVE: {
      bool inside = Contains(window, PointFromLParam(lParam));
      // Repaints only when hover actually changes, so moves within the button cost nothing.
      if (inside != state.hover) {
        state.hover = inside;
        InvalidateRect(window, nullptr, FALSE);
      }
      return true;
    }
    case WM_MOUSELEAVE:
      if (state.hover) {
        state.hover = false;
        InvalidateRect(window, nullptr, FALSE);
      }
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A disabled button swallows the press: no capture, no repaint, no event.
      if (!IsWindowEnabled(window)) return true;
      state.pressed = true;
      state.hover = true;
      // The capture keeps WM_MOUSEMOVE and WM_LBUTTONUP coming here after the pointer leaves. A
      // release outside is therefore seen, and it raises no click.
      SetCapture(window);
      InvalidateRect(window, nullptr, FALSE);
      if (state.control && state.control->onPress) {
        // The handler is copied into a local before the call, so the call runs on that copy even
        // if the handler reassigns onPress.
        auto handler = state.control->onPress;
        handler();
      }
      return true;
    }
    case WM_LBUTTONUP: {
      // A release with no press begun on this button, for example one dragged in from elsewhere,
      // is ignored.
      if (!state.pressed) return true;
      state.pressed = false;
      ReleaseCapture();
      bool inside = Contains(window, PointFromLParam(lParam));
      state.hover = inside;
      InvalidateRect(window, nullptr, FALSE);
      // onPress already fired at button-down. onClick needs the release to land inside the button
      // while it is still enabled.
      if (inside && IsWindowEnabled(window) && state.control && state.control->onClick) {
        auto handler = state.control->onClick;
        handler();
      }
      return true;
    }
    case WM_CAPTURECHANGED:
      // lParam is the window gaining capture. Losing it to another window cancels the press
      // without a click. The change caused by this button's own ReleaseCapture comes after pressed
      // is already false, so it does nothing.
      if (state.pressed && reinterpret_cast<HWND>(lParam) != window) {
        state.pressed = false;
        InvalidateRect(window, nullptr, FALSE);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace ui

namespace ui {

// Re-measures the line plus the next unit and breaks before the unit that makes it too wide. A
// line always takes at least one unit, so a unit wider than width still gets its own line. \r is
// dropped, so \r\n breaks once. Empty text gives one empty line. "a\n" gives {"a"}, while "a\n\nb"
// gives {"a", "", "b"}.
std::vector<std::u16string> WrapText(const std::u16string& text, const FontSpec& font, int width) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (char16_t unit : text) {
    if (unit == u'\r') continue;
    if (unit == u'\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    std::u16string longer = line + unit;
    if (!line.empty() && MeasureWidth(longer, font) > width) {
      lines.push_back(line);
      line = std::u16string(1, unit);
    } else {
      line = longer;
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace ui
