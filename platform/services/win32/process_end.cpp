// The end signals (console control events) and core files (Windows, which writes none).
#include <windows.h>

#include <mutex>

#include "services/process_end.h"

namespace services {

namespace {

BOOL WINAPI OnConsoleEvent(DWORD) {
  RunEndCleanups();
  return FALSE;  // the system's own handling then ends the process
}

}  // namespace

void CatchEndSignals() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

void DisableCoreDumps() {}

}  // namespace services
