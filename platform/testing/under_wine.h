// Whether the tests run on Wine, for the few assertions where Wine departs from
// Windows's documented behaviour (known_to_differ_under_wine.h). ntdll.dll exports
// wine_get_version there; on Linux the tests run over the stand-in, where a
// PretendWine lets the marker's own tests see what Wine would.
#pragma once

#include "win/windows.h"

namespace platform::testing {

inline bool pretendingWine = false;

inline bool UnderWine() {
  if (pretendingWine) return true;
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

// While one lives, UnderWine() answers true.
class PretendWine {
 public:
  PretendWine() { pretendingWine = true; }
  ~PretendWine() { pretendingWine = false; }
  PretendWine(const PretendWine&) = delete;
  PretendWine& operator=(const PretendWine&) = delete;
};

}  // namespace platform::testing
