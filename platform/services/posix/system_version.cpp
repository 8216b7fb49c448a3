#include "services/system_version.h"

namespace services {

bool BrowsersRunOnThisSystem() { return true; }

}  // namespace services
