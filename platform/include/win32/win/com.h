// The system headers (see win/types.h).
#pragma once

#include "win/types.h"
