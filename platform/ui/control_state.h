// What each toolkit window keeps beside its platform window: its look, its data and
// its toolkit object. The window's GWL_USERDATA points here.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "canvas.h"
#include "display_scale.h"
#include "ui/form_description.h"
#include "win/user.h"

namespace ui {

class Control;

struct ControlState {
  ControlKind kind = ControlKind::Label;
  Control* control = nullptr;  // raises the events; null for windows without one
  FontSpec font;
  Colour text{0, 0, 0};
  Colour background{255, 255, 255};
  bool transparent = false;
  std::vector<Picture> pictures;
  HWND form = nullptr;                      // the form the window belongs to
  const Picture* formBackground = nullptr;  // the form's picture (transparent labels show it)

  // List boxes (read and written from any thread: under the lock).
  mutable std::mutex lock;
  std::vector<std::string> items;
  int selection = -1;
  int topIndex = 0;
  bool followsNewest = false;  // an append keeps the last item in view when it was

  // Buttons.
  bool hover = false;
  bool pressed = false;

  // Tab controls: their pages in order and the selected one. Pages: their tab control.
  std::vector<HWND> pages;
  int selectedPage = 0;
  HWND tab = nullptr;

  // Forms: the timer ticks.
  std::function<void(UINT_PTR)> onTimer;
};

ControlState* StateOf(HWND window);

// The window classes, registered once per process.
void RegisterToolkitClasses();
// The icon of the toolkit's top-level classes (forms and message boxes): the program's
// own, or none when the executable carries no icon.
using WindowClassIcon = decltype(WNDCLASSW::hIcon);
WindowClassIcon ProgramIcon();
LPCWSTR ClassNameFor(ControlKind kind);

// The rows a list box shows at once.
int ListBoxVisibleRows(HWND window, const ControlState& state);

// Window procedures of the control kinds.
LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PushButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImageButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PictureBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK GroupBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TabControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TabPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shared pieces of the window procedures.
std::u16string WindowText(HWND window);
SIZE ClientSize(HWND window);
POINT PointFromLParam(LPARAM lParam);
bool Contains(HWND window, POINT clientPoint);
// Paints the canvas a painter fills, on WM_PAINT.
void PaintWith(HWND window, const std::function<void(Canvas&)>& painter);
// Draws text with the top of its line box at top, clipped to the canvas.
int DrawText(Canvas& canvas, const std::u16string& text, const FontSpec& font, Colour colour, int left, int top);
// Breaks text into lines no wider than width (between any two characters, as CJK
// text allows) and at line ends.
std::vector<std::u16string> WrapText(const std::u16string& text, const FontSpec& font, int width);
// Fills the canvas with what lies under the window on its form: the form's picture.
void PaintFormBackgroundUnder(HWND window, Canvas& canvas, Colour fallback);
// Where a window's picture shows the form's background picture: from its top-left
// corner, cropped to the window (scaled up only when the picture is smaller).
void PaintFormPicture(const Picture& picture, int formWidth, int formHeight, int offsetX, int offsetY,
                      Canvas& canvas);
// Mouse tracking shared by the buttons: hover, press, click on release over it.
// Answers true when the message was a mouse message it handled.
bool TrackButtonMouse(HWND window, UINT message, LPARAM lParam, ControlState& state);

// The tab strip: header rectangles and drawing, shared by the tab control and its pages.
inline const int kTabHeaderHeight = ToDevice(21);
std::vector<RECT> TabHeaderRects(const ControlState& tab);
void PaintTabStrip(HWND tabWindow, const ControlState& tab, Canvas& canvas);
// Selects a page of a tab control window; raises the page-changed event on a change.
void SelectTabPage(HWND tabWindow, int index);
// Gives the pages of a tab control its full size.
void FitPagesToTab(HWND tabWindow);

// Colours of the toolkit's own drawing.
constexpr Colour kFaceColour{240, 240, 240};
constexpr Colour kBorderColour{130, 135, 144};
constexpr Colour kGreyText{109, 109, 109};
constexpr Colour kSelectionColour{0, 120, 215};
constexpr Colour kHoverFace{229, 241, 251};

}  // namespace ui
