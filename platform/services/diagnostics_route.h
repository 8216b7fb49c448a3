// Where this copy of the services hands diagnostics and stop causes. On Windows every
// module carries its own copy: an engine module's copy hands both on to the program's,
// found among the program's exports (win32/diagnostics_route.cpp). On Linux the
// services are one shared library: no hand-on (posix/diagnostics_route.cpp).
#pragma once

#include <string>

namespace services {

// What this copy does with them itself (diagnostics.cpp).
void WriteDiagnosticHere(const std::string& line);
void StoreStopCauseHere(int cause, int exitCode, int signal, const char* said);

using DiagnosticSink = void (*)(const char* line);
using StopCauseSink = void (*)(int cause, int exitCode, int signal, const char* said);
// The program's own, when this copy is another module's; else null.
DiagnosticSink ProgramDiagnosticSink();
StopCauseSink ProgramStopCauseSink();

}  // namespace services
