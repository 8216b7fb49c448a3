// Labels (text over the form's picture or a plain background), picture boxes and
// group boxes.
#include <algorithm>

#include "control_state.h"
#include "text_renderer.h"
#include "ui/control.h"
#include "ui/form_description.h"

namespace ui {
namespace {

void PaintLabel(HWND window, const ControlState& state, Canvas& canvas) {
  // A transparent label copies the form's background under it instead of filling with its own
  // colour.
  if (state.transparent)
    PaintFormBackgroundUnder(window, canvas, state.background);
  else
    canvas.Fill(state.background);
  Colour colour = IsWindowEnabled(window) ? state.text : kGreyText;
  int lineHeight = MeasureFont(state.font).lineHeight;
  int top = 0;
  // Lines are wrapped to the canvas width and stacked one line height apart from the top. Lines
  // past the bottom are still drawn.
  for (const std::u16string& line : WrapText(WindowText(window), state.font, canvas.Width())) {
    DrawText(canvas, line, state.font, colour, 0, top);
    top += lineHeight;
  }
}

void PaintPictureBox(HWND window, const ControlState& state, Canvas& canvas) {
  PaintFormBackgroundUnder(window, canvas, state.background);
  // Only the first picture is shown, stretched to the whole client area. Otherwise only the
  // background shows.
  if (!state.pictures.empty()) canvas.DrawPicture(state.pictures[0], RECT{0, 0, canvas.Width(), canvas.Height()});
}

void PaintGroupBox(HWND window, const ControlState& state, Canvas& canvas) {
  canvas.Fill(state.background);
  std::u16string caption = WindowText(window);
  int lineHeight = MeasureFont(state.font).lineHeight;
  // The frame's top edge runs through the middle of the caption's line, so the caption sits across
  // it.
  int lineY = lineHeight / 2;
  canvas.Frame(RECT{0, lineY, canvas.Width(), canvas.Height()}, Colour{213, 223, 229});
  if (caption.empty()) return;
  // The caption's width is capped at the canvas width minus 16, so the erased gap stays inside the
  // frame.
  int width = std::min(MeasureWidth(caption, state.font), canvas.Width() - 16);
  // Erases the frame line behind the caption with 2 pixels of margin on each side. A 50-wide
  // caption clears 6..60 while its text spans 8..58.
  canvas.Fill(RECT{6, lineY, 6 + width + 4, lineY + 1}, state.background);
  DrawText(canvas, caption, state.font, IsWindowEnabled(window) ? state.text : kGreyText, 8, 0);
}

// One procedure serves all three controls. Only paint differs between them.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                   void (*paint)(HWND, const ControlState&, Canvas&)) {
  ControlState* state = StateOf(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      PaintWith(window, [&](Canvas& canvas) { paint(window, *state, canvas); });
      return 0;
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(window) && state->control && state->control->onPress) {
        // The handler is copied before the call, so the call does not run through a member that
        // the handler might reassign.
        auto handler = state->control->onPress;
        handler();
      }
      return 0;
    case WM_LBUTTONUP:
      // A click fires on any release inside the window while enabled. No earlier press over it is
      // required.
      if (IsWindowEnabled(window) && state->control && state->control->onClick &&
          Contains(window, PointFromLParam(lParam))) {
        auto handler = state->control->onClick;
        handler();
      }
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
      // Default handling runs first so the new text or enabled state is in place before the
      // repaint is queued.
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    case WM_MOVE:
    case WM_SIZE:
      // What lies under a transparent window changes with its place.
      InvalidateRect(window, nullptr, FALSE);
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StaticProc(window, message, wParam, lParam, PaintLabel);
}

LRESULT CALLBACK PictureBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StaticProc(window, message, wParam, lParam, PaintPictureBox);
}

LRESULT CALLBACK GroupBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StaticProc(window, message, wParam, lParam, PaintGroupBox);
}

}  // namespace ui
