// Diagnostic output (standard error and the diagnostic record) and the causes that
// stop the program, handed to the program's own copy where this one is another
// module's (diagnostics_route.h).
#include <atomic>
#include <cstdio>
#include <mutex>

#include "diagnostics_route.h"
#include "services/diagnostics.h"
#include "services/text_codec.h"

namespace services {

void RecordDiagnosticLine(const std::string& line);  // records.cpp

namespace {

std::atomic<int> stopCause{static_cast<int>(StopCause::None)};
std::mutex stopDetailLock;
StopDetail stopDetail;

}  // namespace

void WriteDiagnosticHere(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  RecordDiagnosticLine(line);
}

void StoreStopCauseHere(int cause, int exitCode, int signal, const char* said) {
  {
    std::lock_guard<std::mutex> hold(stopDetailLock);
    stopDetail = StopDetail{exitCode, signal, said ? said : ""};
  }
  stopCause.store(cause);
}

void DiagnosticOutput(const std::string& text) {
  auto converted = StrictGbkToUtf8(text);
  std::string line = converted ? *converted : text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (DiagnosticSink program = ProgramDiagnosticSink()) return program(line.c_str());
  WriteDiagnosticHere(line);
}

void ReportStopCause(StopCause cause, const StopDetail& detail) {
  if (StopCauseSink program = ProgramStopCauseSink())
    return program(static_cast<int>(cause), detail.exitCode, detail.signal, detail.said.c_str());
  StoreStopCauseHere(static_cast<int>(cause), detail.exitCode, detail.signal, detail.said.c_str());
}

StopCause ReportedStopCause() { return static_cast<StopCause>(stopCause.load()); }

StopDetail ReportedStopDetail() {
  std::lock_guard<std::mutex> hold(stopDetailLock);
  return stopDetail;
}

}  // namespace services
