// Diagnostic output (standard error and the diagnostic record) and the causes that
// stop the program. On Windows every module carries its own copy of the services: an
// engine module's copy hands both on to the program's, found among the program's
// exports, so that they reach the program's records and its messages.
#include <atomic>
#include <cstdio>

#include "services/services.h"
#include "win/kernel.h"

namespace services {

void RecordDiagnosticLine(const std::string& line);  // records.cpp

namespace {

std::atomic<int> stopCause{static_cast<int>(StopCause::None)};

void WriteDiagnostic(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  RecordDiagnosticLine(line);
}

}  // namespace
}  // namespace services

#ifdef _WIN32
extern "C" __declspec(dllexport) void PromoProgramDiagnostic(const char* line) { services::WriteDiagnostic(line); }
extern "C" __declspec(dllexport) void PromoProgramStopCause(int cause) { services::stopCause.store(cause); }

namespace {

// The program's export, when this copy is another module's.
template <typename Function>
Function ProgramExport(const char* name, Function own) {
  FARPROC found = GetProcAddress(GetModuleHandleW(nullptr), name);
  auto function = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
  return function == own ? nullptr : function;
}

}  // namespace
#endif

namespace services {

void DiagnosticOutput(const std::string& text) {
  auto converted = GbkToUtf8(text);
  std::string line = converted ? *converted : text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
#ifdef _WIN32
  static auto program = ProgramExport("PromoProgramDiagnostic", &PromoProgramDiagnostic);
  if (program) return program(line.c_str());
#endif
  WriteDiagnostic(line);
}

void ReportStopCause(StopCause cause) {
#ifdef _WIN32
  static auto program = ProgramExport("PromoProgramStopCause", &PromoProgramStopCause);
  if (program) return program(static_cast<int>(cause));
#endif
  stopCause.store(static_cast<int>(cause));
}

StopCause ReportedStopCause() { return static_cast<StopCause>(stopCause.load()); }

}  // namespace services
