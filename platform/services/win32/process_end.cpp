// The end signals (console control events) and core files (Windows, which writes none).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "services/environment.h"
#include "services/services.h"

namespace services {

char** EnvironmentEntries() { return _environ; }

bool EntrySets(const char* entry, const char* name) {
  size_t length = std::strlen(name);
  return _strnicmp(entry, name, length) == 0 && entry[length] == '=';
}

void RemoveEnvironmentSetting(const char* name) { _putenv_s(name, ""); }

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
