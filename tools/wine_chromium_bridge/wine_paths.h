// Wine's own conversions between Windows and Unix paths (kernel32 exports that only
// Wine has). Unchanged paths where they are missing.
#pragma once

#include <windows.h>

#include <string>

#include "win32_text.h"

namespace wineside {

inline std::string UnixPathOf(const std::string& windowsPath) {
  using Convert = char*(CDECL*)(const wchar_t*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return windowsPath;
  char* unix = convert(win32::Utf8ToWide(windowsPath).c_str());
  if (!unix) return windowsPath;
  std::string path = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

inline std::wstring DosPathOf(const std::string& unixPath) {
  using Convert = wchar_t*(CDECL*)(const char*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (!convert) return win32::Utf8ToWide(unixPath);
  wchar_t* dos = convert(unixPath.c_str());
  if (!dos) return win32::Utf8ToWide(unixPath);
  std::wstring path = dos;
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}

}  // namespace wineside
