// The table of SDL keys that have a virtual-key code of their own; letters, digits
// and function keys are mapped by range.
#include "sdl_keys.h"

namespace platform {
namespace {

// One mapping for a key that no range covers; extended is what VirtualKeyFromSdl reports through
// its out-parameter.
struct KeyRow {
  SDL_Keycode sdl;
  UINT virtualKey;
  bool extended;
};

constexpr KeyRow kKeys[] = {
    {SDLK_BACKSPACE, 0x08, false}, {SDLK_TAB, 0x09, false},      {SDLK_RETURN, 0x0D, false},
    {SDLK_KP_ENTER, 0x0D, true},   {SDLK_ESCAPE, 0x1B, false},   {SDLK_SPACE, 0x20, false},
    {SDLK_PAGEUP, 0x21, true},     {SDLK_PAGEDOWN, 0x22, true},  {SDLK_END, 0x23, true},
    {SDLK_HOME, 0x24, true},       {SDLK_LEFT, 0x25, true},      {SDLK_UP, 0x26, true},
    {SDLK_RIGHT, 0x27, true},      {SDLK_DOWN, 0x28, true},      {SDLK_INSERT, 0x2D, true},
    {SDLK_DELETE, 0x2E, true},     {SDLK_LSHIFT, 0x10, false},   {SDLK_RSHIFT, 0x10, false},
    {SDLK_LCTRL, 0x11, false},     {SDLK_RCTRL, 0x11, true},     {SDLK_LALT, 0x12, false},
    {SDLK_RALT, 0x12, true},       {SDLK_CAPSLOCK, 0x14, false}, {SDLK_KP_DIVIDE, 0x6F, true},
    {SDLK_KP_MULTIPLY, 0x6A, false}, {SDLK_KP_MINUS, 0x6D, false}, {SDLK_KP_PLUS, 0x6B, false},
    {SDLK_SEMICOLON, 0xBA, false}, {SDLK_EQUALS, 0xBB, false},   {SDLK_COMMA, 0xBC, false},
    {SDLK_MINUS, 0xBD, false},     {SDLK_PERIOD, 0xBE, false},   {SDLK_SLASH, 0xBF, false},
    {SDLK_BACKQUOTE, 0xC0, false}, {SDLK_LEFTBRACKET, 0xDB, false}, {SDLK_BACKSLASH, 0xDC, false},
    {SDLK_RIGHTBRACKET, 0xDD, false}, {SDLK_QUOTE, 0xDE, false},
};

}  // namespace

UINT VirtualKeyFromSdl(SDL_Keycode key, bool* extended) {
  *extended = false;
  // Ranges rest on consecutive SDL codes: SDLK_c is two past SDLK_a and gives 'A' + 2, so
  // lowercase letter keys map to uppercase codes.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  // F1 maps to 0x70 and F5 to 0x74; F13 and above fall through the table and get 0.
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
  // The keypad digits take two tests because SDLK_KP_0 comes after SDLK_KP_9 in SDL rather than
  // before SDLK_KP_1.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
  if (key == SDLK_KP_0) return 0x60;
  // Linear search; the first matching row wins, and left and right keys of a pair may share one
  // code, as both shift keys do.
  for (const KeyRow& row : kKeys) {
    if (row.sdl == key) {
      *extended = row.extended;
      return row.virtualKey;
    }
  }
  // 0 tells the caller the key has no virtual key; extended stays false.
  return 0;
}

}  // namespace platform
