// The toolkit's modal password dialog.
#pragma once

#include <optional>
#include <string>

namespace ui {

// Modal password dialog: the notice (when not empty, in red), the prompt, a masked
// field (a dot for each character typed; Backspace takes the last one back), OK and
// Cancel. Return answers OK, Escape and closing answer Cancel. Answers the typed text
// (program text), nothing when cancelled. The thread's other messages keep being
// dispatched while it is open. With PROMO_UNATTENDED=1 nobody can type: it answers
// nothing at once and prints one line "<title>: <prompt>" (UTF-8) to standard output.
std::optional<std::string> AskPassword(const std::string& title, const std::string& prompt,
                                       const std::string& notice);

}  // namespace ui
