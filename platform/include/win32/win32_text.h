// UTF-8 and the system's wide text (through the text codec), and command-line quoting,
// for the Windows sides of the services and the engine modules.
#pragma once

#include <windows.h>

#include <string>

#include "services/text_codec.h"

namespace win32 {

// The codec's UTF-16 as the system's wchar_t (the same units on Windows).
inline std::wstring Utf8ToWide(const std::string& text) {
  std::u16string wide = services::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

// A NUL-terminated wide text; null reads as empty.
inline std::string WideToUtf8(const wchar_t* wide) {
  return services::Utf16ToUtf8(services::Utf16View(reinterpret_cast<const char16_t*>(wide)));
}

// One argument in double quotes for the C run-time's reading of a command line:
// backslashes before a quote, or at the end, are doubled and the quote escaped.
inline std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace win32
