// Where the stand-in browser is: beside the running test program.
#pragma once

#include <windows.h>

#include <string>

#include "win32_text.h"

inline std::string StandInBrowserPath() {
  wchar_t own[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
  std::wstring path(own, length);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"stand_in_browser.exe";
  return win32::WideToUtf8(path.c_str());
}
