#include "services/environment.h"

#include <windows.h>

#include <vector>

#include "services/text_codec.h"

namespace services {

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

}  // namespace services
