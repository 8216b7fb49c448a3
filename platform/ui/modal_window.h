// What the toolkit's modal windows (the message box, the password dialog) share:
// their class, their frame and title bar, their row of buttons, their place over the
// window they belong to, and their loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "display_scale.h"
#include "ui/form_description.h"
#include "win/user.h"

namespace ui {

// Device pixels (display_scale.h).
inline const int kModalTitleHeight = ToDevice(26);
inline const int kModalPadding = ToDevice(20);
inline const int kModalButtonWidth = ToDevice(80);
inline const int kModalButtonHeight = ToDevice(26);
inline const int kModalButtonGap = ToDevice(10);
// The grey band under the text that holds the buttons.
inline const int kModalButtonBand = kModalButtonHeight + ToDevice(24);
extern const FontSpec kModalBodyFont;
extern const FontSpec kModalTitleFont;

// PROMO_UNATTENDED=1: nobody answers; modal windows answer by themselves.
bool UnattendedAnswers();

// Registers a modal window's class once per process.
void RegisterModalClass(const char16_t* name, WNDPROC procedure);

// White, the title bar with the title, and the border; painter draws the body between.
void PaintModalWindow(Canvas& canvas, const std::u16string& title, const std::function<void()>& painter);

// The row of buttons at the bottom right, 80 by 26, 10 apart, 12 from the right and
// bottom edges, on the grey band; the first is the default (outlined).
struct ModalButtons {
  std::vector<std::u16string> labels;
  std::vector<RECT> rects;
  int hover = -1;
  int pressed = -1;

  void Place(int windowWidth, int windowHeight);
  int At(POINT clientPoint) const;  // -1: none
  // Mouse messages: hover, press, and a click on release over the pressed button.
  // Answers false for other messages; clicked is the clicked button's index or -1.
  bool OnMouse(HWND window, UINT message, LPARAM lParam, int& clicked);
  void Paint(Canvas& canvas) const;
};

// The window a modal window belongs to: the latest form while it is shown, else the
// active window; null when there is none.
HWND ModalOwner();

// The top-left corner of a window of that size centred over the owner (a fixed
// place without one).
POINT PlaceOverOwner(HWND owner, int width, int height);

// Shows the window and dispatches every message of the thread until answered() holds
// or the window is gone; the owner is disabled meanwhile and the focus goes back
// where it was. A WM_QUIT met on the way belongs to the loop outside: it is posted
// again. Answers false when no answer came (the window went, or the quit came).
// The window is destroyed on return.
bool RunModal(HWND window, HWND owner, const std::function<bool()>& answered);

}  // namespace ui
