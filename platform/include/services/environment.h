// The process's environment and arguments. The environment block is the C run-time's
// (`_environ` on Windows, `environ` elsewhere), entry by entry ("NAME=value", ending in
// a null pointer); entries may be overwritten in place, the block itself belongs to the
// run-time.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace services {

// The program's arguments (without its own name) in UTF-8: on Linux as given, on
// Windows taken from the system's UTF-16 command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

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

// The environment a child process is started with: this one's, without the settings
// that hold secrets (PROMO_CONFIG_PASSWORD). Entries are "NAME=value".
std::vector<std::string> EnvironmentForChildren();

// The entries without those that set one of the named settings.
std::vector<std::string> EntriesWithout(std::vector<std::string> entries, std::initializer_list<const char*> names);

}  // namespace services
