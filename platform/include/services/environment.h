// The process's own environment block, entry by entry ("NAME=value", ending in a null
// pointer): the C run-time's `_environ` on Windows, `environ` elsewhere. Entries may be
// overwritten in place; the block itself belongs to the run-time.
#pragma once

#include <optional>
#include <string>

namespace services {

// A setting's value as UTF-8 text; nothing when it is not set. Windows reads it wide,
// so that a value outside the ANSI code page (a path under a user named 张三 on a
// system whose code page is not Chinese) arrives whole.
std::optional<std::string> SettingText(const char* name);

char** EnvironmentEntries();

// Whether an entry ("NAME=value") sets the named setting. Names are case-blind on
// Windows, exact elsewhere.
bool EntrySets(const char* entry, const char* name);

// Removes the setting from the process's environment.
void RemoveEnvironmentSetting(const char* name);

}  // namespace services
