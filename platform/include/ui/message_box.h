// The toolkit's modal message box.
#pragma once

#include <string>

namespace ui {

// Modal message box: flags 0 = OK alone, 4 = Yes and No. Answers IDOK, IDYES or IDNO.
// The thread's other messages keep being dispatched while it is open. With the
// setting PROMO_UNATTENDED=1 it answers its first button at once and prints one line
// "<title>: <text>" (UTF-8) to standard output.
int MessageBox(const std::string& text, unsigned flags, const std::string& title);

}  // namespace ui
