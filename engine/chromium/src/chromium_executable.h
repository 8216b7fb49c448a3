// The Chromium executable: whether a path names one this program could start, and the
// one started when PROMO_CHROMIUM names none (posix/, win32/chromium_executable.cpp).
#pragma once

#include <string>

namespace wkechromium {

bool IsExecutableFile(const std::string& path);
std::string DefaultChromium();

}  // namespace wkechromium
