// The in-process classes the platform knows, each with the module that serves it.
#pragma once

#include "win/types.h"

namespace platform {

struct ClassEntry {
  CLSID classId;
  const char* moduleName;  // as LoadLibraryA takes it
};

// The entry for a class, or null for a class nobody serves.
const ClassEntry* FindClass(REFCLSID classId);

}  // namespace platform
