#include <windows.h>

#include "../diagnostics_route.h"

extern "C" __declspec(dllexport) void PromoProgramDiagnostic(const char* line) { services::WriteDiagnosticHere(line); }
extern "C" __declspec(dllexport) void PromoProgramStopCause(int cause, int exitCode, int signal, const char* said) {
  services::StoreStopCauseHere(cause, exitCode, signal, said);
}

namespace services {
namespace {

// The program's export, when this copy is another module's.
template <typename Function>
Function ProgramExport(const char* name, Function own) {
  FARPROC found = GetProcAddress(GetModuleHandleW(nullptr), name);
  auto function = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
  return function == own ? nullptr : function;
}

}  // namespace

DiagnosticSink ProgramDiagnosticSink() {
  static const DiagnosticSink program = ProgramExport<DiagnosticSink>("PromoProgramDiagnostic", &PromoProgramDiagnostic);
  return program;
}

StopCauseSink ProgramStopCauseSink() {
  static const StopCauseSink program = ProgramExport<StopCauseSink>("PromoProgramStopCause", &PromoProgramStopCause);
  return program;
}

}  // namespace services
