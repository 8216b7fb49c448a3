// Where the Chromium to start is found on Windows: the machine's App Paths keys, then
// the usual install folders of Edge and Chrome.
#include "../chromium_executable.h"

#include <windows.h>

#include "chromium_child.h"
#include "services/environment.h"
#include "win32_text.h"

namespace wkechromium {
namespace {

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A registry path as App Paths keeps it: possibly quoted, possibly with blanks after.
std::wstring Unquoted(std::wstring value) {
  while (!value.empty() && (value.back() == L' ' || value.back() == L'\t')) value.pop_back();
  if (value.size() >= 2 && value.front() == L'"') {
    size_t close = value.find(L'"', 1);
    if (close != std::wstring::npos) value = value.substr(1, close - 1);
  }
  return value;
}

// App Paths of the machine, in the 64-bit and the 32-bit view: only administrators
// write there (the user's own hive is writable by any of the user's processes).
std::wstring MachineAppPath(const wchar_t* name, REGSAM view) {
  std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + name;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return {};
  wchar_t value[MAX_PATH * 2] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  LSTATUS status = RegGetValueW(opened, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS ? Unquoted(value) : std::wstring();
}

}  // namespace

std::string InstalledChromium() {
  for (const wchar_t* name : {L"msedge.exe", L"chrome.exe"})
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      std::wstring found = MachineAppPath(name, view);
      if (!found.empty() && IsFile(found)) return win32::WideToUtf8(found.c_str());
    }
  // The usual install folders: Edge, Chrome for the machine, Chrome for the user.
  struct Place {
    const char* root;
    const wchar_t* rest;
  };
  const Place places[] = {
      {"ProgramFiles(x86)", L"\\Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramW6432", L"\\Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramFiles", L"\\Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramW6432", L"\\Google\\Chrome\\Application\\chrome.exe"},
      {"ProgramFiles(x86)", L"\\Google\\Chrome\\Application\\chrome.exe"},
      {"ProgramFiles", L"\\Google\\Chrome\\Application\\chrome.exe"},
      {"LOCALAPPDATA", L"\\Google\\Chrome\\Application\\chrome.exe"},
  };
  for (const Place& place : places) {
    std::wstring root = win32::Utf8ToWide(services::SettingText(place.root).value_or(""));
    if (!root.empty() && IsFile(root + place.rest)) return win32::WideToUtf8((root + place.rest).c_str());
  }
  return {};
}

bool IsExecutableFile(const std::string& path) { return IsFile(win32::Utf8ToWide(path)); }

std::string DefaultChromium() { return InstalledChromium(); }

}  // namespace wkechromium
