// What the person reads when the program cannot go on without its browser: none found,
// or one that ended at once or never answered (with what was seen of it), and what to
// do about it. GBK text.
#pragma once

#include <string>

#include "services/diagnostics.h"

std::string BrowserStopMessage(services::StopCause cause, const services::StopDetail& seen);
