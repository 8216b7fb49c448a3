// The orderly end of the process, the clean-ups that run however it ends, and what
// may be left of it (core files).
#pragma once

namespace services {

// The orderly end: the registered end routine runs once, then the process exits.
void RegisterEndRoutine(void (*routine)());
[[noreturn]] void EndProgram(int exitCode);

// Clean-ups that must run however the process ends, while it still can: after the
// end routine of an orderly end, before the process terminates itself, and on
// SIGTERM, SIGINT and SIGHUP once CatchEndSignals has run. Each runs at most once.
// A module that registers one removes it before it is unloaded.
void AddEndCleanup(void (*cleanup)());
void RemoveEndCleanup(void (*cleanup)());
// Runs the registered clean-ups now (each once) and forgets them.
void RunEndCleanups();
// SIGTERM, SIGINT and SIGHUP run the clean-ups, then end the process by that signal.
void CatchEndSignals();

// No core file is written for this process or its children (whose memory can hold
// the configuration password).
void DisableCoreDumps();

}  // namespace services
