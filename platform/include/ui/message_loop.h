// The toolkit's message loops.
#pragma once

#include "ui/form.h"
#include "win/user.h"

namespace ui {

// Runs the thread's message loop until the form's window is gone.
void RunMessageLoop(const Form& form);
// Hands on a message the toolkit's loops took off the queue. A Tab key-down is the
// dialog's navigation key: it is neither translated nor dispatched (a message hook
// may hand it to a control itself, once). Every other message is translated and
// dispatched.
void DispatchLoopMessage(const MSG& message);
// Dispatches the thread's pending messages, paints included, and returns when none
// is left (a WM_QUIT met on the way is posted again).
void ProcessPendingMessages();

}  // namespace ui
