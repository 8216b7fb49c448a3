// Direct3D 9 from the system headers, and the entry point's type, which the program
// takes from "d3d9.dll" at run time.
#pragma once

#include "win/types.h"

#include <d3d9.h>

using Direct3DCreate9Proc = IDirect3D9*(WINAPI*)(UINT sdkVersion);
