// What the module folder needs of each target (modules.cpp is written once over it):
// where modules are by default, the file names they map to, and the folder separator.
// Loading itself is the target's (posix/modules.cpp, win32/modules.cpp).
#pragma once

#include <string>

namespace platform::modules_core {

extern const char kSeparator;
// The module folder when neither SetModuleFolder nor PROMO_MODULE_DIR names one.
std::string DefaultModuleFolder();
// The engine installed beside the executable, when the folder was not chosen and the
// target has one there; else empty.
std::string InstalledEngineFile(bool folderChosen);
// The engine's file inside the module folder ("libwke_chromium.so", "chromium\wke.dll").
std::string EngineFileName(const std::string& engine);
// The module folder's file for another Windows module name, or empty (not ours).
std::string LibraryFileName(const std::string& windowsName);

}  // namespace platform::modules_core
