/*
 * Reads the selected page from the tab window's shared state and hands page selection to
 * SelectTabPage.
 */
#include "ui/tab_control.h"

#include "control_state.h"

namespace ui {

int TabControl::SelectedPage() const {
  ControlState* state = StateOf(Handle());
  return state ? state->selectedPage : 0;
}

void TabControl::SelectPage(int index) { SelectTabPage(Handle(), index); }

}  // namespace ui
