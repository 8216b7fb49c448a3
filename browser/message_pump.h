// Waits that keep the calling thread's messages flowing, and the message hook that
// dispatches Tab key-downs as they leave the queue.
#pragma once

#include <cstdint>

#include "win/user.h"

// Waits ms milliseconds of program time while dispatching the calling thread's
// messages. 0 and negative values dispatch what is waiting and return. A quit
// message ends the wait early and stays queued for the thread's message loop.
void WaitWithMessages(int32_t ms);

// Takes every waiting message off the calling thread's queue, translates and
// dispatches it; one that the message hook has already dispatched (a Tab key-down)
// goes no further, so that it reaches its window once. A quit message stops the draining and is posted again, so that the
// thread's own message loop still sees it.
void DispatchWaitingMessages();

// Installs MessageHookProc as the calling thread's message-retrieval hook, once per
// process. Answers whether a hook is installed.
bool InstallMessageHook();
LRESULT CALLBACK MessageHookProc(int code, WPARAM wParam, LPARAM lParam);

// The installed hook, 0 when none. The program-wide record keeps a copy.
HHOOK MessageHookHandle();
