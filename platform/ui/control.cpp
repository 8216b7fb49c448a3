// The toolkit objects' properties: each reads or writes the platform window, so a
// write from a worker thread has taken effect when the call returns.
#include <algorithm>

#include "control_state.h"
#include "platform/clock.h"
#include "services/text_codec.h"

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

int ListBox::Count() const {
  ControlState* state = StateOf(Handle());
  if (!state) return 0;
  std::lock_guard<std::mutex> hold(state->lock);
  return static_cast<int>(state->items.size());
}

std::string ListBox::Item(int index) const {
  ControlState* state = StateOf(Handle());
  if (!state) return {};
  std::lock_guard<std::mutex> hold(state->lock);
  if (index < 0 || index >= static_cast<int>(state->items.size())) return {};
  return state->items[static_cast<size_t>(index)];
}

void ListBox::Append(const std::string& text) {
  ControlState* state = StateOf(Handle());
  if (!state) return;
  int rows = ListBoxVisibleRows(Handle(), *state);
  {
    std::lock_guard<std::mutex> hold(state->lock);
    int count = static_cast<int>(state->items.size());
    bool lastInView = state->topIndex >= count - rows;
    state->items.push_back(text);
    if (state->followsNewest && lastInView) state->topIndex = std::max(0, count + 1 - rows);
  }
  InvalidateRect(Handle(), nullptr, FALSE);
}

void ListBox::FollowNewest(bool follow) {
  if (ControlState* state = StateOf(Handle())) {
    std::lock_guard<std::mutex> hold(state->lock);
    state->followsNewest = follow;
  }
}

void ListBox::DeleteAt(int index) {
  ControlState* state = StateOf(Handle());
  if (!state) return;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    if (index < 0 || index >= static_cast<int>(state->items.size())) return;
    state->items.erase(state->items.begin() + index);
    if (state->selection == index)
      state->selection = -1;
    else if (state->selection > index)
      --state->selection;
  }
  InvalidateRect(Handle(), nullptr, FALSE);
}

int ListBox::Selection() const {
  ControlState* state = StateOf(Handle());
  if (!state) return -1;
  std::lock_guard<std::mutex> hold(state->lock);
  return state->selection;
}

void ListBox::SetSelection(int index) {
  ControlState* state = StateOf(Handle());
  if (!state) return;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    state->selection = index >= 0 && index < static_cast<int>(state->items.size()) ? index : -1;
  }
  InvalidateRect(Handle(), nullptr, FALSE);
}

void ListBox::SetTextColour(Colour colour) {
  ControlState* state = StateOf(Handle());
  if (!state) return;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    state->text = colour;
  }
  InvalidateRect(Handle(), nullptr, FALSE);
}

int TabControl::SelectedPage() const {
  ControlState* state = StateOf(Handle());
  return state ? state->selectedPage : 0;
}

void TabControl::SelectPage(int index) { SelectTabPage(Handle(), index); }

void Timer::SetPeriod(int ms) {
  period_ = std::max(0, ms);
  if (!owner_) return;
  if (period_ == 0)
    KillTimer(owner_, id_);
  else
    SetTimer(owner_, id_, platform::SystemWaitMs(static_cast<uint64_t>(period_)), nullptr);
}

int Timer::Period() const { return period_; }

}  // namespace ui
