#include "services/system_version.h"

namespace services {

bool BrowsersRunOnWindowsVersion(unsigned major, unsigned minor) { return major >= 10; }

}  // namespace services
