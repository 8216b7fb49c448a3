// The message boxes of start-up (configuration, update notice, instance guard).
#pragma once

#include <functional>
#include <string>

// The toolkit's modal message box, or the hook when one is set (tests answer with
// it). Flags 0 = OK alone, 4 = Yes and No; the answer is IDOK, IDYES or IDNO.
using StartupMessageBoxHook = std::function<int(const std::string& text, unsigned flags, const std::string& title)>;
void SetStartupMessageBoxHook(StartupMessageBoxHook hook);
int StartupMessageBox(const std::string& text, unsigned flags, const std::string& title);
