// The main window: its form (every control with its place, size, caption, font and
// colours), its two arrangements, and the handlers of its window-level controls.
// Controls are reached by the names of promo/main_form_names.h, e.g.
// ui::MainForm().Get<ui::ListBox>(main_form::kLogList).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "promo/main_form_names.h"
#include "ui/form.h"
#include "ui/form_description.h"

// The form of the main window as data.
ui::FormSpec MainWindowForm();

// Builds the main window (wiring every handler), raising onCreated once all controls
// exist; the form is the toolkit's main form (ui::MainForm()) until it is destroyed.
std::unique_ptr<ui::Form> BuildMainWindow(std::function<void(ui::Form&)> onCreated);

void FullLayout();
void CompactLayout();
void TabPageChanged();
