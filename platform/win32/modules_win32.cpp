// Where run-time modules come from on Windows. The graphics libraries are the
// system's, loaded from the system folder only. The engine "wke.dll" is the one
// beside the executable (the package ships it there), or, when PROMO_MODULE_DIR names
// a module folder or nothing is beside the executable, <module folder>\<engine>\wke.dll;
// it is loaded by its full path. The module folder is PROMO_MODULE_DIR, else
// "modules" beside the executable: nothing of the build machine's folders is in the
// program. The process's own search for libraries is the system folder and the
// program's folder, set before main runs.
#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "platform/modules.h"
#include "win32_text.h"

namespace platform {
namespace {

struct ModuleSettings {
  std::mutex lock;
  std::string folder;
  std::string engine;
};

ModuleSettings& Settings() {
  static ModuleSettings* settings = new ModuleSettings;
  return *settings;
}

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

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

void SetModuleFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(Settings().lock);
  Settings().folder = folder;
}

std::string GetModuleFolder() {
  {
    std::lock_guard<std::mutex> guard(Settings().lock);
    if (!Settings().folder.empty()) return Settings().folder;
  }
  if (std::string fromEnvironment = Setting("PROMO_MODULE_DIR"); !fromEnvironment.empty()) return fromEnvironment;
  return win32::WideToUtf8((ExecutableFolder() + L"\\modules").c_str());
}

void SetEngineModule(const std::string& name) {
  std::lock_guard<std::mutex> guard(Settings().lock);
  Settings().engine = name;
}

std::string GetEngineModule() {
  {
    std::lock_guard<std::mutex> guard(Settings().lock);
    if (!Settings().engine.empty()) return Settings().engine;
  }
  if (std::string fromEnvironment = Setting("PROMO_ENGINE"); !fromEnvironment.empty()) return fromEnvironment;
  return "chromium";
}

std::string ModuleFilePath(const std::string& windowsName) {
  if (lstrcmpiA(windowsName.c_str(), "wke.dll") != 0) return "";
  bool folderChosen;
  {
    std::lock_guard<std::mutex> guard(Settings().lock);
    folderChosen = !Settings().folder.empty();
  }
  std::wstring beside = ExecutableFolder() + L"\\wke.dll";
  if (!folderChosen && Setting("PROMO_MODULE_DIR").empty() && IsFile(beside)) return win32::WideToUtf8(beside.c_str());
  std::string engine = GetEngineModule();
  // The engine name picks a folder; it must not be able to leave the module folder.
  if (engine.empty() || engine.find_first_of("/\\:") != std::string::npos || engine.find("..") != std::string::npos)
    return "";
  return GetModuleFolder() + "\\" + engine + "\\wke.dll";
}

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
