// Direct2D from the system headers, and the factory entry point's type, which the
// program takes from "D2d1.dll" at run time.
#pragma once

#include "win/types.h"

#include <d2d1.h>

using D2D1CreateFactoryProc = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE type, REFIID riid,
                                               const D2D1_FACTORY_OPTIONS* options, void** factory);
