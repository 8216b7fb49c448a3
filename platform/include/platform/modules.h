// Where run-time modules come from. LoadLibraryA maps a Windows module name to a
// shared object of the program's module folder:
//   "wke.dll"      -> the engine chosen by SetEngineModule ("chromium" or "scripted"):
//                     libwke_chromium.so or libwke_scripted.so
//   "D2d1.dll"     -> libd2d1.so
//   "d3d9.dll"     -> libd3d9.so
//   "windowscodecs.dll" -> libwindowscodecs.so
// Names compare without regard to case, as Windows does. Any other name, or a file
// that is missing, is a failed load.
// On Windows the engine is "wke.dll" beside the program (the package puts it there)
// unless PROMO_MODULE_DIR names a module folder, else <module folder>\<engine>\wke.dll;
// it is loaded by that full path, and system libraries only from the system folder,
// so that no DLL planted beside the program (a downloads folder) is ever loaded.
#pragma once

#include <string>

#include "win/kernel.h"

namespace platform {

// The folder that holds the modules. Defaults to the folder named by the
// environment setting PROMO_MODULE_DIR, else "modules" beside the executable.
void SetModuleFolder(const std::string& folder);
std::string GetModuleFolder();

// "chromium" (the default, or PROMO_ENGINE) or "scripted".
void SetEngineModule(const std::string& name);
std::string GetEngineModule();

// The file a module name maps to, or empty when the name is unknown.
std::string ModuleFilePath(const std::string& windowsName);

// Loads the engine module by the full path ModuleFilePath("wke.dll") gives.
HMODULE LoadEngineModule();
// Loads a library of the system ("d3d9.dll", "D2d1.dll") from the system's folder.
HMODULE LoadSystemModule(const char* name);

}  // namespace platform
