// The layered-window update that the engine's paint-updated notification drives in
// transparent mode: every notification pushes the whole client area of the host
// window, whatever area it names.
#pragma once

#include "wke.h"
#include "win/types.h"

// Reached through thunk entry 2; the parameter is the host window handle.
void __attribute__((stdcall, force_align_arg_pointer)) LayeredPaintUpdated(wkeWebView view, void* parameter,
                                                                            HDC engineDc, int x, int y, int width,
                                                                            int height);
