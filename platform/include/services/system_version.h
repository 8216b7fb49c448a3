// Whether the browsers the program starts still run on this system.
#pragma once

namespace services {

// Current Edge and Chrome need Windows 10 or later (major version 10, whatever the
// manifest declares). Always true on Linux.
bool BrowsersRunOnThisSystem();
bool BrowsersRunOnWindowsVersion(unsigned major, unsigned minor);

}  // namespace services
