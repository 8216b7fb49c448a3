// Run-time modules: Windows module names mapped to shared objects of the module
// folder, loaded with dlopen.
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <map>

#include "kernel/errors.h"
#include "platform/modules.h"
#include "win/kernel.h"

#ifndef PROMO_DEFAULT_MODULE_DIR
#define PROMO_DEFAULT_MODULE_DIR ""
#endif

namespace platform {
namespace {

struct ModuleSettings {
  std::mutex lock;
  std::string folder;  // empty: not chosen by SetModuleFolder
  std::string engine;
  std::map<void*, int> loaded;  // dlopen handle -> loads not yet freed
};

ModuleSettings& Settings() {
  static ModuleSettings* settings = new ModuleSettings;
  return *settings;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ExecutableFolder() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string executable(path, static_cast<size_t>(length));
  size_t slash = executable.rfind('/');
  return slash == std::string::npos ? "." : executable.substr(0, slash);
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
  if (const char* fromEnvironment = getenv("PROMO_MODULE_DIR"); fromEnvironment && *fromEnvironment)
    return fromEnvironment;
  // The build tree's module folder, while it exists (tests and runs from the build).
  std::string built = PROMO_DEFAULT_MODULE_DIR;
  if (!built.empty() && IsDirectory(built)) return built;
  return ExecutableFolder() + "/modules";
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
  if (const char* fromEnvironment = getenv("PROMO_ENGINE"); fromEnvironment && *fromEnvironment)
    return fromEnvironment;
  return "chromium";
}

std::string ModuleFilePath(const std::string& windowsName) {
  std::string file;
  if (strcasecmp(windowsName.c_str(), "wke.dll") == 0) {
    std::string engine = GetEngineModule();
    // The engine name picks a file; it must not be able to leave the folder.
    if (engine.find('/') != std::string::npos || engine.find("..") != std::string::npos) return "";
    file = "libwke_" + engine + ".so";
  } else if (strcasecmp(windowsName.c_str(), "d2d1.dll") == 0) {
    file = "libd2d1.so";
  } else if (strcasecmp(windowsName.c_str(), "d3d9.dll") == 0) {
    file = "libd3d9.so";
  } else if (strcasecmp(windowsName.c_str(), "windowscodecs.dll") == 0) {
    file = "libwindowscodecs.so";
  } else {
    return "";
  }
  return GetModuleFolder() + "/" + file;
}

// The stand-in maps both by name into the module folder.
HMODULE LoadEngineModule() { return LoadLibraryA("wke.dll"); }

HMODULE LoadSystemModule(const char* name) { return LoadLibraryA(name); }

}  // namespace platform

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  std::string path = name ? platform::ModuleFilePath(name) : "";
  if (path.empty() || access(path.c_str(), R_OK) != 0) {
    SetLastError(platform::kErrorModNotFound);
    return nullptr;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(platform::kErrorModNotFound);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(platform::Settings().lock);
  ++platform::Settings().loaded[handle];
  return static_cast<HMODULE>(handle);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  {
    std::lock_guard<std::mutex> guard(platform::Settings().lock);
    if (!platform::Settings().loaded.count(module)) {
      SetLastError(platform::kErrorInvalidHandle);
      return nullptr;
    }
  }
  // Lookup by ordinal (a small number in place of a name) is not supported.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(platform::kErrorProcNotFound);
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (!symbol) SetLastError(platform::kErrorProcNotFound);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  {
    std::lock_guard<std::mutex> guard(platform::Settings().lock);
    auto& loaded = platform::Settings().loaded;
    auto found = loaded.find(module);
    if (found == loaded.end()) {
      SetLastError(platform::kErrorInvalidHandle);
      return FALSE;
    }
    // dlopen counts references as LoadLibraryA does: each load pairs with one free.
    if (--found->second == 0) loaded.erase(found);
  }
  return dlclose(module) == 0 ? TRUE : FALSE;
}
