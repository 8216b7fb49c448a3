// The main window: its form (every control with its place, size, caption, font and
// colours), its two arrangements, and the handlers of its window-level controls.
// Controls are reached by their names, e.g. MainForm().Get<ui::ListBox>("记录列表框").
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/ui.h"

// The form of the main window as data.
ui::FormSpec MainWindowForm();

// Builds the main window (wiring every handler), raising onCreated once all controls
// exist; the form stays reachable through MainForm() until it is destroyed.
std::unique_ptr<ui::Form> BuildMainWindow(std::function<void(ui::Form&)> onCreated);
ui::Form& MainForm();
bool HasMainForm();

void FullLayout();
void CompactLayout();

// An arrangement as moves of window handles, taken on the user-interface thread.
// Applying it touches handles only, which the platform checks: from another thread,
// after the window has gone, every move simply fails.
struct WindowMove {
  HWND window;
  bool child;    // a control (placed in its parent's client area), not the form
  int property;  // 0 width, 1 height, 2 left, 3 top
  int value;
};
std::vector<WindowMove> LayoutMoves(bool compact);
void ApplyWindowMoves(const std::vector<WindowMove>& moves);
// The place of a window (in its parent's client area for a child); false when it is gone.
bool WindowPlace(HWND window, bool child, RECT& place);
void TabPageChanged();
