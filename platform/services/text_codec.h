// Conversions between program text (GBK) and the UTF-8 that Linux speaks at the
// services' edges: file names, command lines, terminal output.
#pragma once

// The conversions are declared with the other services.
#include "services/services.h"
