// The Chromium executable: whether a path names one this program could start, and the
// one started when PROMO_CHROMIUM names none (posix/, win32/chromium_executable.cpp).
#pragma once

#include <string>

namespace wkechromium {

// Linux: the headless shell when it is installed, else the full browser.
inline constexpr char kHeadlessShell[] = "/usr/lib/chromium/chromium-headless-shell";
inline constexpr char kFullChromium[] = "/usr/bin/chromium";

bool IsExecutableFile(const std::string& path);
std::string DefaultChromium();

}  // namespace wkechromium
