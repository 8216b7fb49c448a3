/*
 * Sends every start-up message box to one process-wide hook when one is set, and otherwise to the
 * toolkit's modal box.
 */
#include "app/startup_message_box.h"

#include "ui/message_box.h"

namespace {

StartupMessageBoxHook& Hook() {
  static StartupMessageBoxHook hook;
  return hook;
}

}  // namespace

void SetStartupMessageBoxHook(StartupMessageBoxHook hook) { Hook() = std::move(hook); }

int StartupMessageBox(const std::string& text, unsigned flags, const std::string& title) {
  if (Hook()) return Hook()(text, flags, title);
  return ui::MessageBox(text, flags, title);
}
