#include <windows.h>

#include "services/system_version.h"

namespace services {

// The version as the kernel has it: GetVersionEx answers what the manifest lets it.
bool BrowsersRunOnThisSystem() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion =
      ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!rtlGetVersion || rtlGetVersion(&version) != 0) return true;  // unknown: nothing to say
  return BrowsersRunOnWindowsVersion(version.dwMajorVersion, version.dwMinorVersion);
}

}  // namespace services
