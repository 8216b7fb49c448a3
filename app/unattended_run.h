// Unattended mode (PROMO_UNATTENDED=1): once the login has been seen and the browser
// host has slid away, the region item PROMO_REGION is selected, if given, and the
// start button is clicked through injected input, as a user would; with
// PROMO_PAUSE_AFTER_SECONDS it is clicked once more that long afterwards, a pause.
#pragma once

namespace ui {
class Form;
}

// Arms the drivers that the settings ask for. Call once, after start-up has run.
void StartUnattendedRun(ui::Form& form);
