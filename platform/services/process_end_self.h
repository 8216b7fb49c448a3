// Each side's own end at once, as the system's process termination ends a process:
// the clean-ups run and buffered output is written, then no end routine runs.
#pragma once

namespace services {

[[noreturn]] void TerminateSelf();

}  // namespace services
