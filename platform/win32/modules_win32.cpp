// Where run-time modules come from on Windows. The graphics libraries are the
// system's; the engine "wke.dll" is found by the system's search: beside the
// executable first (the package ships it there), then in <module folder>/<engine>,
// which SetEngineModule makes the process's DLL directory.
#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "platform/modules.h"

#ifndef PROMO_DEFAULT_MODULE_DIR
#define PROMO_DEFAULT_MODULE_DIR ""
#endif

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

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ExecutableFolder() {
  char path[MAX_PATH * 2];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string executable(path, length);
  size_t slash = executable.find_last_of("\\/");
  return slash == std::string::npos ? "." : executable.substr(0, slash);
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

void SetModuleFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> guard(Settings().lock);
    Settings().folder = folder;
  }
  SetEngineModule(GetEngineModule());
}

std::string GetModuleFolder() {
  {
    std::lock_guard<std::mutex> guard(Settings().lock);
    if (!Settings().folder.empty()) return Settings().folder;
  }
  if (std::string fromEnvironment = Setting("PROMO_MODULE_DIR"); !fromEnvironment.empty()) return fromEnvironment;
  std::string built = PROMO_DEFAULT_MODULE_DIR;
  if (!built.empty() && IsDirectory(built)) return built;
  return ExecutableFolder() + "\\modules";
}

void SetEngineModule(const std::string& name) {
  {
    std::lock_guard<std::mutex> guard(Settings().lock);
    Settings().engine = name;
  }
  std::string path = ModuleFilePath("wke.dll");
  if (!path.empty()) SetDllDirectoryA(path.substr(0, path.size() - 8).c_str());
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
  std::string engine = GetEngineModule();
  // The engine name picks a folder; it must not be able to leave the module folder.
  if (engine.find_first_of("/\\") != std::string::npos || engine.find("..") != std::string::npos) return "";
  return GetModuleFolder() + "\\" + engine + "\\wke.dll";
}

}  // namespace platform
