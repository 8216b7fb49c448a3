// Threads started beside the caller.
#pragma once

namespace services {

// Runs routine beside the caller on a thread that takes part in the program clock; no
// handle is kept.
bool StartThread(void (*routine)());

}  // namespace services
