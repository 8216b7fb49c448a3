// SDL key codes to Windows virtual-key codes.
#pragma once

#include <SDL2/SDL.h>

#include "win/types.h"

namespace platform {

// The virtual-key code of an SDL key (0 when it has none); extended tells whether
// Windows marks the key as an extended one (arrows, the editing block, right-hand
// modifiers, keypad enter and divide).
UINT VirtualKeyFromSdl(SDL_Keycode key, bool* extended);

}  // namespace platform
