// The module folder and the engine choice, and the files module names map to.
#include <strings.h>

#include <cstdlib>
#include <mutex>

#include "kernel/modules_core.h"
#include "platform/modules.h"
#include "services/environment.h"

namespace platform {
namespace {

struct ModuleSettings {
  std::mutex lock;
  std::string folder;  // empty: not chosen by SetModuleFolder
  std::string engine;
};

ModuleSettings& Settings() {
  static ModuleSettings* settings = new ModuleSettings;
  return *settings;
}

std::string Setting(const char* name) { return services::SettingText(name).value_or(""); }

// The engine name picks a file; it must not be able to leave the module folder.
bool StaysInTheFolder(const std::string& engine) {
  return !engine.empty() && engine.find_first_of("/\\:") == std::string::npos && engine.find("..") == std::string::npos;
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
  return modules_core::DefaultModuleFolder();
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
  std::string file;
  if (strcasecmp(windowsName.c_str(), "wke.dll") == 0) {
    bool folderChosen;
    {
      std::lock_guard<std::mutex> guard(Settings().lock);
      folderChosen = !Settings().folder.empty();
    }
    if (std::string installed = modules_core::InstalledEngineFile(folderChosen || !Setting("PROMO_MODULE_DIR").empty());
        !installed.empty())
      return installed;
    std::string engine = GetEngineModule();
    if (!StaysInTheFolder(engine)) return "";
    file = modules_core::EngineFileName(engine);
  } else {
    file = modules_core::LibraryFileName(windowsName);
    if (file.empty()) return "";
  }
  return GetModuleFolder() + modules_core::kSeparator + file;
}

}  // namespace platform
