// The Windows Imaging Component from the system headers.
#pragma once

#include "win/types.h"

#include <wincodec.h>
