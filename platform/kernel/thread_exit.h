// Work the platform does on a thread that is ending, before its handle is signalled
// (a thread's windows and queue go with it, as on Windows).
#pragma once

namespace platform {

using ThreadExitHandler = void (*)();

// Registers a handler once; every later thread end runs it, on the ending thread.
void AtThreadExit(ThreadExitHandler handler);
// Runs the handlers on the calling thread. Threads made by CreateThread run them
// before they are signalled; other threads run them from their thread-local clean-up.
void RunThreadExitHandlers();

}  // namespace platform
