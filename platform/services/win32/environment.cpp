#include "services/environment.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "services/text_codec.h"
#include "win32_text.h"

namespace services {

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(win32::WideToUtf8(wide[i]));
  }
  LocalFree(wide);
  return arguments;
}

std::optional<std::string> SettingText(const char* name) {
  std::u16string wideName = Utf8ToUtf16(name);
  auto* asked = reinterpret_cast<const wchar_t*>(wideName.c_str());
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(asked, nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> value(needed);
  DWORD length = GetEnvironmentVariableW(asked, value.data(), needed);
  if (length >= needed) return std::nullopt;  // changed meanwhile
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(value.data()), length));
}

char** EnvironmentEntries() { return _environ; }

bool EntrySets(const char* entry, const char* name) {
  size_t length = std::strlen(name);
  return _strnicmp(entry, name, length) == 0 && entry[length] == '=';
}

void RemoveEnvironmentSetting(const char* name) { _putenv_s(name, ""); }

}  // namespace services
