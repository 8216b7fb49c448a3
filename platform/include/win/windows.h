// Everything of the platform interface at once.
#pragma once

#include "win/types.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/gdi.h"
#include "win/imm.h"
#include "win/com.h"
