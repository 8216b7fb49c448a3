// Keyboard and pointer state as the screens report it: GetKeyState and the point of
// every retrieved message come from here.
//
// Two key states, as Windows keeps them: the keyboard's state now (the screen sets it
// as keys go down and up; GetAsyncKeyState and the flags of mouse messages read it)
// and the state as of the key messages retrieved so far (GetKeyState and
// TranslateMessage read it), so that a key message is translated with the modifiers
// that were held when its key went down, however late it is handled.
#pragma once

#include "win/user.h"

namespace platform {

// Test set-up: the key is down or up in both states at once. Every press flips the
// key's toggle state (caps lock).
void SetKeyDown(UINT virtualKey, bool down);
// Every key up and untoggled, in both states (test set-up).
void ResetKeyStates();

// The keyboard now: a key went down or up.
void SetAsyncKeyDown(UINT virtualKey, bool down);
bool IsAsyncKeyDown(UINT virtualKey);
// The toggle state the keyboard reports (caps lock), in both states.
void SetKeyToggled(UINT virtualKey, bool toggled);
// Called when a thread takes a message off its queue: a key message moves the
// retrieved state on.
void NoteRetrievedMessage(const MSG& message);

// The keyboard layout: the character a key gives with the modifiers held now (shift,
// caps lock, AltGr). The screen records what the desktop's layout answered for a key,
// so that TranslateMessage gives the same character; keys never recorded follow a
// US layout.
void SetLayoutCharacter(UINT virtualKey, char16_t character);
// The character TranslateMessage makes of a key down with the retrieved state; 0 for none.
char16_t CharacterOfKey(UINT virtualKey);

// The cursor position in screen coordinates.
void SetCursorPosition(POINT screenPoint);
POINT CursorPosition();

}  // namespace platform
