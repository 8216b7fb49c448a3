#include "services/services.h"

namespace services {

bool BrowsersRunOnThisSystem() { return true; }

}  // namespace services
