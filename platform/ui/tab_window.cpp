// The tab control: a strip of page captions on top and one page window per page
// below. Each page covers the whole tab control and draws the strip itself, so the
// places of a page's controls count from the tab control's top-left corner.
#include <algorithm>

#include "control_state.h"
#include "text_renderer.h"
#include "ui/control.h"
#include "ui/form_description.h"
#include "ui/tab_control.h"

namespace ui {
namespace {

// Space on each side of a caption's text: TabHeaderRects adds it twice to the measured text width,
// and PaintTabStrip indents the text by it.
const int kTabPadding = ToDevice(8);
constexpr Colour kPageColour{255, 255, 255};
constexpr Colour kIdleTabColour{225, 225, 225};

const FontSpec kStripFont = ToDevice(FontSpec{});

// Returns the first caption whose x range [left, right) holds the point, with y tested against the
// whole strip height from 0 rather than the caption's own top, or -1. Where a widened selected
// caption overlaps its left neighbour by 2 pixels, the lower index wins.
int HeaderAt(const ControlState& tab, POINT point) {
  std::vector<RECT> rects = TabHeaderRects(tab);
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (point.x >= r.left && point.x < r.right && point.y >= 0 && point.y < kTabHeaderHeight)
      return static_cast<int>(i);
  }
  return -1;
}

// The strip is drawn first, then a framed body from one row above the strip's bottom, filled one
// pixel inside its frame so the frame line stays.
void PaintBody(HWND window, const ControlState& tab, Colour body, Canvas& canvas) {
  PaintTabStrip(window, tab, canvas);
  RECT area{0, kTabHeaderHeight - 1, canvas.Width(), canvas.Height()};
  canvas.Fill(RECT{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1}, body);
  canvas.Frame(area, kBorderColour);
  // The selected tab opens into its page.
  std::vector<RECT> rects = TabHeaderRects(tab);
  // Checked because selectedPage can be out of range, for example with no pages. The fill wipes
  // the body frame's top line under the selected caption, one pixel in from each side, so the tab
  // opens into the body.
  if (tab.selectedPage >= 0 && tab.selectedPage < static_cast<int>(rects.size())) {
    const RECT& r = rects[static_cast<size_t>(tab.selectedPage)];
    canvas.Fill(RECT{r.left + 1, area.top, r.right - 1, area.top + 1}, body);
  }
}

}  // namespace

// Captions run left to right from x 2, each as wide as its text plus twice the padding. The
// selected one grows 2 pixels on each side and starts at y 0 instead of 2, while left advances by
// the unwidened width, so neighbours keep their places. Example: widths 40 and 50 with page 1
// selected give {2,2,42,H} and {40,0,94,H}.
std::vector<RECT> TabHeaderRects(const ControlState& tab) {
  std::vector<RECT> rects;
  int left = 2;
  for (size_t i = 0; i < tab.pages.size(); ++i) {
    int width = MeasureWidth(WindowText(tab.pages[i]), kStripFont) + 2 * kTabPadding;
    bool selected = static_cast<int>(i) == tab.selectedPage;
    rects.push_back(RECT{left - (selected ? 2 : 0), selected ? 0 : 2, left + width + (selected ? 2 : 0),
                         kTabHeaderHeight});
    left += width;
  }
  return rects;
}

// The form's background goes down first, so the gaps around and above the captions show what lies
// under the control.
void PaintTabStrip(HWND window, const ControlState& tab, Canvas& canvas) {
  PaintFormBackgroundUnder(window, canvas, kFaceColour);
  std::vector<RECT> rects = TabHeaderRects(tab);
  int lineHeight = MeasureFont(kStripFont).lineHeight;
  // Unselected tabs first, so the selected one overlaps its neighbours.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < rects.size(); ++i) {
      bool selected = static_cast<int>(i) == tab.selectedPage;
      // Pass 0 draws only unselected captions and pass 1 only the selected one.
      if (selected != (pass == 1)) continue;
      const RECT& r = rects[i];
      canvas.Fill(r, selected ? kPageColour : kIdleTabColour);
      // One row taller than the caption, so its frame meets the body frame drawn by PaintBody.
      canvas.Frame(RECT{r.left, r.top, r.right, r.bottom + 1}, kBorderColour);
      // The extra 2 cancels the selected caption's 2-pixel widening, so the text keeps the same x
      // whether or not the page is selected.
      int textLeft = r.left + kTabPadding + (selected ? 2 : 0);
      // Centres one text line in the caption's height and nudges it down one pixel.
      int textTop = r.top + (r.bottom - r.top - lineHeight) / 2 + 1;
      DrawText(canvas, WindowText(tab.pages[i]), kStripFont, Colour{0, 0, 0}, textLeft, textTop);
    }
  }
}

// Returns without effect on missing state, an out-of-range index or the page already selected, so
// onPageChanged runs only on a real change.
void SelectTabPage(HWND tabWindow, int index) {
  ControlState* tab = StateOf(tabWindow);
  if (!tab || index < 0 || index >= static_cast<int>(tab->pages.size()) || index == tab->selectedPage) return;
  // Null when the old selection was out of range, for example -1, so there is no window to hide.
  HWND previous = tab->selectedPage >= 0 && tab->selectedPage < static_cast<int>(tab->pages.size())
                      ? tab->pages[static_cast<size_t>(tab->selectedPage)]
                      : nullptr;
  tab->selectedPage = index;
  HWND next = tab->pages[static_cast<size_t>(index)];
  // The new page is shown before the old one is hidden, so at no point are both hidden.
  ShowWindow(next, SW_SHOW);
  if (previous) ShowWindow(previous, SW_HIDE);
  // Both repaint: the new page draws the strip itself, and the tab window paints its own strip and
  // body.
  InvalidateRect(next, nullptr, FALSE);
  InvalidateRect(tabWindow, nullptr, FALSE);
  auto* control = static_cast<TabControl*>(tab->control);
  if (control && control->onPageChanged) {
    // The handler is copied before the call, so it keeps running even if it reassigns
    // onPageChanged.
    auto handler = control->onPageChanged;
    handler();
  }
}

// Places every page at 0,0 with the tab's client size and skips pages whose size already matches.
void FitPagesToTab(HWND tabWindow) {
  ControlState* tab = StateOf(tabWindow);
  if (!tab) return;
  SIZE size = ClientSize(tabWindow);
  for (HWND page : tab->pages) {
    SIZE pageSize = ClientSize(page);
    if (pageSize.cx != size.cx || pageSize.cy != size.cy) MoveWindow(page, 0, 0, size.cx, size.cy, TRUE);
  }
}

LRESULT CALLBACK TabControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = StateOf(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      // The tab window's own body uses the fixed page colour.
      PaintWith(window, [&](Canvas& canvas) { PaintBody(window, *state, kPageColour, canvas); });
      return 0;
    case WM_SIZE:
      // Pages are refitted on every resize of the tab, then the tab repaints.
      FitPagesToTab(window);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      int index = HeaderAt(*state, PointFromLParam(lParam));
      if (index >= 0) SelectTabPage(window, index);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Each page keeps a link to its tab window in state->tab and paints and hit-tests with that tab's
// state, so the strip looks the same on every page.
LRESULT CALLBACK TabPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = StateOf(window);
  ControlState* tab = state && state->tab ? StateOf(state->tab) : nullptr;
  if (!state || !tab) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      PaintWith(window, [&](Canvas& canvas) { PaintBody(window, *tab, state->background, canvas); });
      return 0;
    case WM_LBUTTONDOWN: {
      int index = HeaderAt(*tab, PointFromLParam(lParam));
      // SelectTabPage is given the tab window, not the page, because it looks up the pages through
      // that window's state.
      if (index >= 0) SelectTabPage(state->tab, index);
      return 0;
    }
    case WM_SIZE:
    case WM_SETTEXT: {
      // The default handler runs first, so the new size or text is in place before the page is
      // invalidated.
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace ui
