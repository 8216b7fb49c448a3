// Diagnostic output (standard error and the diagnostic record) and the causes that
// stop the program, handed to the program's own copy where this one is another
// module's (diagnostics_route.h).
#include <atomic>
#include <cstdio>

#include "diagnostics_route.h"
#include "services/services.h"
#include "services/text_codec.h"

namespace services {

void RecordDiagnosticLine(const std::string& line);  // records.cpp

namespace {

std::atomic<int> stopCause{static_cast<int>(StopCause::None)};

}  // namespace

void WriteDiagnosticHere(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  RecordDiagnosticLine(line);
}

void StoreStopCauseHere(int cause) { stopCause.store(cause); }

void DiagnosticOutput(const std::string& text) {
  auto converted = StrictGbkToUtf8(text);
  std::string line = converted ? *converted : text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (DiagnosticSink program = ProgramDiagnosticSink()) return program(line.c_str());
  WriteDiagnosticHere(line);
}

void ReportStopCause(StopCause cause) {
  if (StopCauseSink program = ProgramStopCauseSink()) return program(static_cast<int>(cause));
  StoreStopCauseHere(static_cast<int>(cause));
}

StopCause ReportedStopCause() { return static_cast<StopCause>(stopCause.load()); }

}  // namespace services
