// Where run-time modules come from on Windows. The graphics libraries are the
// system's, loaded from the system folder only. The engine "wke.dll" is the one
// beside the executable (the package ships it there), or, when PROMO_MODULE_DIR names
// a module folder or nothing is beside the executable, <module folder>\<engine>\wke.dll;
// it is loaded by its full path. The module folder is PROMO_MODULE_DIR, else
// "modules" beside the executable: nothing of the build machine's folders is in the
// program. The process's own search for libraries is the system folder and the
// program's folder, set before main runs.
#include <windows.h>

#include "kernel/modules_core.h"
#include "platform/modules.h"
#include "win32_text.h"

namespace platform {
namespace {

constexpr DWORD kSearchSystem32 = 0x00000800;     // LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD kSearchApplication = 0x00000200;  // LOAD_LIBRARY_SEARCH_APPLICATION_DIR
constexpr DWORD kSearchLoadDir = 0x00000100;      // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR

// Windows 7 has these flags only with its update KB2533623: the search is then
// narrowed by hand (full paths everywhere).
bool SearchFlagsKnown() {
  static const bool known =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories") != nullptr;
  return known;
}

struct NarrowLibrarySearch {
  NarrowLibrarySearch() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    auto set = reinterpret_cast<SetDefault>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (set) set(kSearchSystem32 | kSearchApplication);
    // Never the current folder.
    SetDllDirectoryW(L"");
  }
} narrowLibrarySearch;

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring executable(path, length);
  size_t slash = executable.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : executable.substr(0, slash);
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

namespace modules_core {

const char kSeparator = '\\';

std::string DefaultModuleFolder() { return win32::WideToUtf8((ExecutableFolder() + L"\\modules").c_str()); }

std::string InstalledEngineFile(bool folderChosen) {
  std::wstring beside = ExecutableFolder() + L"\\wke.dll";
  return !folderChosen && IsFile(beside) ? win32::WideToUtf8(beside.c_str()) : "";
}

std::string EngineFileName(const std::string& engine) { return engine + "\\wke.dll"; }

// The graphics libraries are the system's: no file of the module folder.
std::string LibraryFileName(const std::string&) { return ""; }

}  // namespace modules_core

HMODULE LoadEngineModule() {
  std::string path = ModuleFilePath("wke.dll");
  if (path.empty()) return nullptr;
  // A folder given as a relative or Unix-style path is made whole, with backslashes.
  std::wstring given = win32::Utf8ToWide(path);
  wchar_t full[MAX_PATH * 2];
  DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH * 2, full, nullptr);
  std::wstring wide = length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : given;
  // Its own imports come from its folder and the system folder.
  if (SearchFlagsKnown()) return LoadLibraryExW(wide.c_str(), nullptr, kSearchLoadDir | kSearchSystem32);
  return LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadSystemModule(const char* name) {
  if (SearchFlagsKnown()) return LoadLibraryExA(name, nullptr, kSearchSystem32);
  wchar_t system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryExW((std::wstring(system, length) + L"\\" + win32::Utf8ToWide(name)).c_str(), nullptr, 0);
}

}  // namespace platform
