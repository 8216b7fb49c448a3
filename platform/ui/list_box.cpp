// The list box's items and selection, kept in its control state (control_state.h).
#include "ui/list_box.h"

#include <algorithm>
#include <mutex>

#include "control_state.h"

namespace ui {

// Each accessor finds the state through the window. With no state it answers 0, "" or -1 and
// writes nothing. The lock guards items and selection against other threads.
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

// Follows only when the last item was in view before the append. Example: 10 items, 4 rows,
// topIndex 6: 6 ≥ 10 − 4, so after the append topIndex becomes 11 − 4 = 7, showing items 7 to 10.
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

// The selection stays on the same item. One after the deleted item moves up (selection 5, delete 2
// → 4), and deleting the selected item clears it.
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

// An out-of-range index, negative or too large, clears the selection to -1.
void ListBox::SetSelection(int index) {
  ControlState* state = StateOf(Handle());
  if (!state) return;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    state->selection = index >= 0 && index < static_cast<int>(state->items.size()) ? index : -1;
  }
  InvalidateRect(Handle(), nullptr, FALSE);
}

}  // namespace ui
