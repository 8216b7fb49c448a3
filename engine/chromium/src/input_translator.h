// Turns the program's Windows-style input (message numbers, MK_* flags, virtual keys,
// WM_CHAR characters) into parameters of Input.dispatchMouseEvent and
// Input.dispatchKeyEvent. The held modifiers come from the thread's key state
// (GetKeyState) and the mouse flags; the click count of the current press is kept
// per view.
#pragma once

#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "device_scale.h"

namespace wkechromium {

class InputTranslator {
 public:
  // Places come in the view's device pixels and go to the page in CSS pixels.
  explicit InputTranslator(DeviceScale scale = {}) : scale(scale) {}

  // Mouse message (WM_MOUSEMOVE, WM_xBUTTONDOWN/UP/DBLCLK); nullopt for others.
  std::optional<nlohmann::json> Mouse(unsigned message, int x, int y, unsigned flags);
  nlohmann::json Wheel(int x, int y, int delta, unsigned flags);
  // Key down/up with a virtual-key code and the 0x4000 (repeat) / 0x100 (extended) flags.
  // A key-up whose key-down was never sent gives nothing: the page never sees a key
  // go up that it did not see go down.
  nlohmann::json KeyDown(unsigned virtualKey, unsigned flags, bool systemKey);
  std::optional<nlohmann::json> KeyUp(unsigned virtualKey, unsigned flags, bool systemKey);

  // A WM_CHAR character. Text that a keyboard types becomes a char event; other
  // characters (input-method text, anything outside ASCII) are inserted as committed
  // text. Control characters that keys already handled on key down give nothing.
  enum class CharAction { None, CharEvent, InsertText };
  CharAction Char(unsigned code, nlohmann::json& params, std::string& insertText);

  // The DevTools modifier bits of a key message, and of a mouse message's flags.
  static int Modifiers();
  static int MouseModifiers(unsigned mouseFlags);

  // The clipboard's keys (Ctrl+C/X/V, Ctrl+Insert, Shift+Delete, Shift+Insert), which
  // the engine's editor commands serve with the desktop's clipboard.
  enum class ClipboardKey { None, Copy, Cut, Paste };
  static ClipboardKey ClipboardShortcut(unsigned virtualKey);

 private:
  nlohmann::json Place(int device) const;

  const DeviceScale scale;
  int clickCount = 1;
  std::set<unsigned> keysDown;  // virtual keys whose key-down was sent
  char16_t pendingHighSurrogate = 0;
};

}  // namespace wkechromium
