// Diagnostic output, and the cause that stops the program. Texts are program text
// (GBK bytes) unless a comment says otherwise.
#pragma once

#include <string>

namespace services {

// Diagnostic text output, on standard error and in the diagnostic record
// (services/records.h); nothing reads it back.
void DiagnosticOutput(const std::string& text);

// A cause that stops the program and that the user can act on, reported by the part
// that meets it (an engine module too) and asked for by the program, which names it
// in its message: no browser to start, or a browser that ended at once or never
// answered (with what was seen of it).
enum class StopCause { None, NoBrowserFound, BrowserDidNotAnswer };
struct StopDetail {
  int exitCode = -1;  // how the browser ended: its exit code, -1 when it did not end
  int signal = 0;     // or the signal that ended it (Linux)
  std::string said;   // its first words, UTF-8, on one line
};
void ReportStopCause(StopCause cause, const StopDetail& detail = {});
StopCause ReportedStopCause();
StopDetail ReportedStopDetail();

}  // namespace services
