// Keyboard and pointer state as the screens report it: GetKeyState and the point of
// every retrieved message come from here.
#pragma once

#include "win/types.h"

namespace platform {

// A key went down or up. Every press flips the key's toggle state (caps lock).
void SetKeyDown(UINT virtualKey, bool down);
// Every key up and untoggled (test set-up).
void ResetKeyStates();

// The cursor position in screen coordinates.
void SetCursorPosition(POINT screenPoint);
POINT CursorPosition();

}  // namespace platform
