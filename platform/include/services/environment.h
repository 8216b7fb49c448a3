// The process's own environment block, entry by entry ("NAME=value", ending in a null
// pointer): the C run-time's `_environ` on Windows, `environ` elsewhere. Entries may be
// overwritten in place; the block itself belongs to the run-time.
#pragma once

namespace services {

char** EnvironmentEntries();

// Whether an entry ("NAME=value") sets the named setting. Names are case-blind on
// Windows, exact elsewhere.
bool EntrySets(const char* entry, const char* name);

// Removes the setting from the process's environment.
void RemoveEnvironmentSetting(const char* name);

}  // namespace services
