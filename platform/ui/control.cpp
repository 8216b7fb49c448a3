// The controls' properties: each reads or writes the platform window, so a
// write from a worker thread has taken effect when the call returns.
#include "ui/control.h"

#include <algorithm>

#include "control_state.h"
#include "platform/clock.h"
#include "services/text_codec.h"
#include "ui/form_description.h"

namespace ui {
namespace {

// The window's rectangle in its parent's client coordinates (on the screen for forms),
// in logical pixels.
RECT PlaceOf(HWND window, ControlKind kind) {
  RECT rect{0, 0, 0, 0};
  GetWindowRect(window, &rect);
  HWND parent = kind == ControlKind::Form ? nullptr : GetParent(window);
  if (parent) {
    POINT topLeft{rect.left, rect.top};
    ScreenToClient(parent, &topLeft);
    rect = RECT{topLeft.x, topLeft.y, topLeft.x + (rect.right - rect.left), topLeft.y + (rect.bottom - rect.top)};
  }
  return LogicalRect(rect);
}

void Place(HWND window, ControlKind kind, int left, int top, int width, int height) {
  MoveWindow(window, ToDevice(left), ToDevice(top), ToDevice(std::max(0, width)), ToDevice(std::max(0, height)), TRUE);
}

}  // namespace

int Control::Left() const { return PlaceOf(window_, kind_).left; }
int Control::Top() const { return PlaceOf(window_, kind_).top; }
int Control::Width() const {
  RECT r = PlaceOf(window_, kind_);
  return r.right - r.left;
}
int Control::Height() const {
  RECT r = PlaceOf(window_, kind_);
  return r.bottom - r.top;
}

void Control::SetLeft(int value) {
  RECT r = PlaceOf(window_, kind_);
  Place(window_, kind_, value, r.top, r.right - r.left, r.bottom - r.top);
}
void Control::SetTop(int value) {
  RECT r = PlaceOf(window_, kind_);
  Place(window_, kind_, r.left, value, r.right - r.left, r.bottom - r.top);
}
void Control::SetWidth(int value) {
  RECT r = PlaceOf(window_, kind_);
  Place(window_, kind_, r.left, r.top, value, r.bottom - r.top);
}
void Control::SetHeight(int value) {
  RECT r = PlaceOf(window_, kind_);
  Place(window_, kind_, r.left, r.top, r.right - r.left, value);
}

std::string Control::Caption() const { return services::Utf16ToGbk(WindowText(window_)); }

void Control::SetCaption(const std::string& text) {
  std::u16string wide = services::GbkToUtf16(text);
  SetWindowTextW(window_, AsWide(wide.c_str()));
  InvalidateRect(window_, nullptr, FALSE);
  // A page's caption stands in the strip its tab control and sibling pages draw.
  if (ControlState* state = StateOf(window_); state && state->tab) {
    InvalidateRect(state->tab, nullptr, FALSE);
    if (ControlState* tab = StateOf(state->tab))
      for (HWND page : tab->pages) InvalidateRect(page, nullptr, FALSE);
  }
}

bool Control::Enabled() const { return IsWindowEnabled(window_) != FALSE; }
void Control::SetEnabled(bool enabled) {
  EnableWindow(window_, enabled ? TRUE : FALSE);
  InvalidateRect(window_, nullptr, FALSE);
}

// The control's own visibility, as set; a control on a hidden page keeps it.
bool Control::Visible() const { return (static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)) & WS_VISIBLE) != 0; }
void Control::SetVisible(bool visible) { ShowWindow(window_, visible ? SW_SHOW : SW_HIDE); }

}  // namespace ui
