// Run-time modules on Linux: Windows module names mapped to shared objects of the
// module folder, loaded with dlopen.
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "kernel/errors.h"
#include "kernel/modules_core.h"
#include "platform/modules.h"
#include "win/kernel.h"

#ifndef PROMO_DEFAULT_MODULE_DIR
#define PROMO_DEFAULT_MODULE_DIR ""
#endif

namespace platform {
namespace {

struct LoadedModules {
  std::mutex lock;
  std::map<void*, int> loads;  // dlopen handle -> loads not yet freed
};

LoadedModules& Loaded() {
  static LoadedModules* loaded = new LoadedModules;
  return *loaded;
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

namespace modules_core {

const char kSeparator = '/';

std::string DefaultModuleFolder() {
  // The build tree's module folder, while it exists (tests and runs from the build).
  std::string built = PROMO_DEFAULT_MODULE_DIR;
  if (!built.empty() && IsDirectory(built)) return built;
  return ExecutableFolder() + "/modules";
}

std::string InstalledEngineFile(bool) { return ""; }

std::string EngineFileName(const std::string& engine) { return "libwke_" + engine + ".so"; }

std::string LibraryFileName(const std::string& windowsName) {
  static const struct {
    const char* windowsName;
    const char* file;
  } kLibraries[] = {
      {"d2d1.dll", "libd2d1.so"},
      {"d3d9.dll", "libd3d9.so"},
      {"windowscodecs.dll", "libwindowscodecs.so"},
  };
  for (const auto& library : kLibraries)
    if (strcasecmp(windowsName.c_str(), library.windowsName) == 0) return library.file;
  return "";
}

}  // namespace modules_core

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
  std::lock_guard<std::mutex> guard(platform::Loaded().lock);
  ++platform::Loaded().loads[handle];
  return static_cast<HMODULE>(handle);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  {
    std::lock_guard<std::mutex> guard(platform::Loaded().lock);
    if (!platform::Loaded().loads.count(module)) {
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
    std::lock_guard<std::mutex> guard(platform::Loaded().lock);
    auto& loads = platform::Loaded().loads;
    auto found = loads.find(module);
    if (found == loads.end()) {
      SetLastError(platform::kErrorInvalidHandle);
      return FALSE;
    }
    // dlopen counts references as LoadLibraryA does: each load pairs with one free.
    if (--found->second == 0) loads.erase(found);
  }
  return dlclose(module) == 0 ? TRUE : FALSE;
}
