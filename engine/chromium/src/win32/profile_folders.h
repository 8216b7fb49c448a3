// Chromium's profile folders on Windows: %TEMP%\wke-chromium-XXXXXXXXXXXX, one per
// program, holding "owner.pid" (the program's process id and creation time). Paths
// are UTF-8; every system call takes them wide, so a %TEMP% in any script works.
#pragma once

#include <string>

namespace wkechromium {

// A new profile folder owned by this program; empty when none could be made.
std::string MakeOwnedProfileFolder();
// Removes the profile folders whose program is gone (killed without its end), and
// those whose start was cut short before the owner was written.
void RemoveAbandonedProfiles();
// Removes a tree; a link or junction inside is removed, never what it points to.
void RemoveProfileTree(const std::string& folder);

}  // namespace wkechromium
