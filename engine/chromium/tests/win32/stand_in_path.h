// Where the stand-in browsers are: the 32-bit one beside the running test program (bin/),
// the 64-bit one in the build's bin64/ (tools/win64).
#pragma once

#include <windows.h>

#include <ostream>
#include <string>

#include "win32_text.h"

enum class StandIn { X86, X64 };

inline void PrintTo(StandIn which, std::ostream* out) { *out << (which == StandIn::X86 ? "32-bit" : "64-bit"); }

inline std::string StandInBrowserPath(StandIn which = StandIn::X86) {
  wchar_t own[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
  std::wstring folder(own, length);
  folder = folder.substr(0, folder.find_last_of(L"\\/"));
  if (which == StandIn::X64) folder = folder.substr(0, folder.find_last_of(L"\\/")) + L"\\bin64";
  return win32::WideToUtf8((folder + L"\\stand_in_browser.exe").c_str());
}
