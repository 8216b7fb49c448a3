// The list box window: items top to bottom from the first one shown, the selection
// highlighted, greyed when disabled; the wheel scrolls, a click selects.
#include <algorithm>

#include "control_state.h"
#include "services/text_codec.h"
#include "text_renderer.h"
#include "ui/control.h"
#include "ui/form_description.h"

namespace ui {
namespace {

// Device pixels, computed once from the display's DPI at static initialisation.
const int kScrollBarWidth = ToDevice(10);

// The font's line height, but at least the font height plus 4: heightPx 16 with lineHeight 19
// gives 20.
int ItemHeight(const ControlState& state) {
  return std::max(MeasureFont(state.font).lineHeight, state.font.heightPx + 4);
}

int VisibleRows(HWND window, const ControlState& state) { return ListBoxVisibleRows(window, state); }

// last is the top that puts the last item on the bottom row: 10 items and 4 rows allow 0 to 6.
// Callers hold the lock.
void ClampTop(HWND window, ControlState& state) {
  int count = static_cast<int>(state.items.size());
  int last = std::max(0, count - VisibleRows(window, state));
  state.topIndex = std::clamp(state.topIndex, 0, last);
}

// Painting clamps topIndex itself, so a shrink or a deletion that leaves it too large is corrected
// on the next paint.
void Paint(HWND window, ControlState& state, Canvas& canvas) {
  bool enabled = IsWindowEnabled(window);
  canvas.Fill(enabled ? state.background : kFaceColour);
  std::lock_guard<std::mutex> hold(state.lock);
  ClampTop(window, state);
  int itemHeight = ItemHeight(state);
  int rows = VisibleRows(window, state);
  int count = static_cast<int>(state.items.size());
  bool scrolling = count > rows;
  int textRight = canvas.Width() - 1 - (scrolling ? kScrollBarWidth : 0);
  // One row beyond rows is drawn so that a partly visible item at the bottom shows, clipped by the
  // canvas.
  for (int row = 0; row < rows + 1 && state.topIndex + row < count; ++row) {
    int index = state.topIndex + row;
    int top = 1 + row * itemHeight;
    Colour colour = enabled ? state.text : kGreyText;
    if (index == state.selection) {
      canvas.Fill(RECT{1, top, textRight, top + itemHeight}, enabled ? kSelectionColour : Colour{204, 204, 204});
      if (enabled) colour = Colour{255, 255, 255};
    }
    // Centres the text vertically in its row.
    int textTop = top + (itemHeight - MeasureFont(state.font).lineHeight) / 2;
    DrawText(canvas, services::GbkToUtf16(state.items[static_cast<size_t>(index)]), state.font, colour, 3, textTop);
  }
  if (scrolling) {
    RECT track{canvas.Width() - 1 - kScrollBarWidth, 1, canvas.Width() - 1, canvas.Height() - 1};
    canvas.Fill(track, Colour{232, 232, 232});
    int trackHeight = track.bottom - track.top;
    // The thumb is proportional to the visible share, at least 8 pixels, and placed in proportion
    // to topIndex. Example: a 200 track, 4 rows and 10 items give an 80 thumb; topIndex 3 of 6
    // puts it at 1 + 120*3/6 = 61.
    int thumbHeight = std::max(8, trackHeight * rows / count);
    int thumbTop = track.top + (trackHeight - thumbHeight) * state.topIndex / std::max(1, count - rows);
    canvas.Fill(RECT{track.left + 2, thumbTop, track.right - 2, thumbTop + thumbHeight}, Colour{170, 170, 170});
  }
  canvas.Frame(RECT{0, 0, canvas.Width(), canvas.Height()}, kBorderColour);
}

}  // namespace

// The client height less the one-pixel border top and bottom, in whole rows, and never fewer than
// 1.
int ListBoxVisibleRows(HWND window, const ControlState& state) {
  return std::max<int>(1, (ClientSize(window).cy - 2) / ItemHeight(state));
}

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = StateOf(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      PaintWith(window, [&](Canvas& canvas) { Paint(window, *state, canvas); });
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(window)) return 0;
      POINT point = PointFromLParam(lParam);
      {
        std::lock_guard<std::mutex> hold(state->lock);
        // The row comes from y less the top border. A click on the border or below the last item
        // selects nothing, yet onPress is still raised.
        int index = state->topIndex + (point.y - 1) / ItemHeight(*state);
        if (point.y >= 1 && index < static_cast<int>(state->items.size())) state->selection = index;
      }
      InvalidateRect(window, nullptr, FALSE);
      if (state->control && state->control->onPress) {
        auto handler = state->control->onPress;
        handler();
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int delta = static_cast<int16_t>(HIWORD(static_cast<DWORD>(wParam)));
      {
        std::lock_guard<std::mutex> hold(state->lock);
        // One 120-unit wheel notch moves three rows; a positive delta scrolls up. Deltas smaller
        // than 120 truncate to no movement.
        state->topIndex -= delta / 120 * 3;
        ClampTop(window, *state);
      }
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    // The disabled look is greyed, so enabling or disabling needs a repaint.
    case WM_ENABLE:
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace ui
