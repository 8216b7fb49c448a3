/*
 * Tests executability with access(X_OK) and prefers the headless shell when it is executable.
 */
#include "../chromium_executable.h"

#include <unistd.h>

namespace wkechromium {

bool IsExecutableFile(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Otherwise the full Chromium path is returned, even when it is not executable.
std::string DefaultChromium() { return access(kHeadlessShell, X_OK) == 0 ? kHeadlessShell : kFullChromium; }

}  // namespace wkechromium
