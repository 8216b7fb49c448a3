// Push buttons (a face with a caption) and image buttons (a picture per state: normal,
// mouse over, pressed). Both act on the way down (press) and on release over them
// (click).
#include "control_state.h"
#include "text_renderer.h"
#include "ui/form_description.h"

namespace ui {
namespace {

void PaintPushButton(HWND window, const ControlState& state, Canvas& canvas) {
  bool enabled = IsWindowEnabled(window);
  bool down = state.pressed && state.hover;
  Colour face = down ? Colour{204, 228, 247} : state.hover && enabled ? kHoverFace : Colour{225, 225, 225};
  Colour border = state.hover && enabled ? kSelectionColour : Colour{173, 173, 173};
  canvas.Fill(face);
  canvas.Frame(RECT{0, 0, canvas.Width(), canvas.Height()}, border);
  std::u16string caption = WindowText(window);
  int width = MeasureWidth(caption, state.font);
  int lineHeight = MeasureFont(state.font).lineHeight;
  int shift = down ? 1 : 0;
  DrawText(canvas, caption, state.font, enabled ? state.text : kGreyText, (canvas.Width() - width) / 2 + shift,
           (canvas.Height() - lineHeight) / 2 + shift);
}

// The picture for the state: pressed over the button, mouse over, or normal; a
// missing state picture falls back to the one before it.
const Picture* ImageFor(const ControlState& state) {
  if (state.pictures.empty()) return nullptr;
  size_t wanted = state.pressed && state.hover ? 2 : state.hover ? 1 : 0;
  return &state.pictures[std::min(wanted, state.pictures.size() - 1)];
}

void PaintImageButton(HWND window, const ControlState& state, Canvas& canvas) {
  PaintFormBackgroundUnder(window, canvas, state.background);
  if (const Picture* picture = ImageFor(state))
    canvas.DrawPicture(*picture, RECT{0, 0, canvas.Width(), canvas.Height()});
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                   void (*paint)(HWND, const ControlState&, Canvas&)) {
  ControlState* state = StateOf(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_PAINT) {
    PaintWith(window, [&](Canvas& canvas) { paint(window, *state, canvas); });
    return 0;
  }
  if (TrackButtonMouse(window, message, lParam, *state)) return 0;
  if (message == WM_ENABLE || message == WM_SETTEXT) {
    LRESULT result = DefWindowProcW(window, message, wParam, lParam);
    InvalidateRect(window, nullptr, FALSE);
    return result;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK PushButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ButtonProc(window, message, wParam, lParam, PaintPushButton);
}

LRESULT CALLBACK ImageButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ButtonProc(window, message, wParam, lParam, PaintImageButton);
}

}  // namespace ui
