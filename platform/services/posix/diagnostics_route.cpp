#include "../diagnostics_route.h"

namespace services {

DiagnosticSink ProgramDiagnosticSink() { return nullptr; }
StopCauseSink ProgramStopCauseSink() { return nullptr; }

}  // namespace services
