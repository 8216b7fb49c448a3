// Whether the tests run on Wine, for the few assertions where Wine departs from
// Windows's documented behaviour (each such skip says why). ntdll.dll exports
// wine_get_version there; on Linux the tests run over the stand-in.
#pragma once

#include "win/windows.h"

namespace platform::testing {

inline bool UnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace platform::testing
