// The main form as the promotion engine sees it, for its tests: the controls and
// timers it reaches by name (promo/main_form_names.h) and the two arrangements it
// applies by name, at the main window's places, with a short region list of its own.
#pragma once

#include "ui/form_description.h"

namespace promo_testing {

// The region list's items ("<city>-<address>").
inline constexpr int kRegionCount = 8;

ui::FormSpec PromoForm();

}  // namespace promo_testing
