/*
 * Builds DevTools input event parameters from Windows-style messages, reading the modifier keys
 * from GetKeyState on each call instead of tracking them. Between calls the translator keeps three
 * things: the mouse click count, the keys whose key-down was sent (so stray key-ups are dropped),
 * and a pending high surrogate. Char joins that surrogate with the next unit before choosing a
 * char event or inserted text.
 */
#include "input_translator.h"

#include "services/text_codec.h"
#include "win/user.h"

namespace wkechromium {

namespace {

// These are the Win32 mouse message numbers (WM_MOUSEMOVE through WM_MBUTTONDBLCLK), the MK_*
// button and key flags, the key messages' repeat and extended bits, and the DevTools modifier
// bits; Meta (4) is never set here.
constexpr unsigned kMouseMove = 0x200, kLeftDown = 0x201, kLeftUp = 0x202, kLeftDouble = 0x203;
constexpr unsigned kRightDown = 0x204, kRightUp = 0x205, kRightDouble = 0x206;
constexpr unsigned kMiddleDown = 0x207, kMiddleUp = 0x208, kMiddleDouble = 0x209;
constexpr unsigned kFlagLeft = 0x01, kFlagRight = 0x02, kFlagShift = 0x04, kFlagControl = 0x08, kFlagMiddle = 0x10;
constexpr unsigned kKeyRepeat = 0x4000, kKeyExtended = 0x100;
constexpr int kModAlt = 1, kModControl = 2, kModShift = 8;

struct KeyName {
  unsigned vk;
  const char* key;
  const char* code;
};

// DOM key and code names of the virtual keys a user types most.
constexpr KeyName kKeyNames[] = {
    {0x08, "Backspace", "Backspace"}, {0x09, "Tab", "Tab"},        {0x0D, "Enter", "Enter"},
    {0x10, "Shift", "ShiftLeft"},     {0x11, "Control", "ControlLeft"}, {0x12, "Alt", "AltLeft"},
    {0x13, "Pause", "Pause"},         {0x14, "CapsLock", "CapsLock"}, {0x1B, "Escape", "Escape"},
    {0x20, " ", "Space"},             {0x21, "PageUp", "PageUp"},   {0x22, "PageDown", "PageDown"},
    {0x23, "End", "End"},             {0x24, "Home", "Home"},       {0x25, "ArrowLeft", "ArrowLeft"},
    {0x26, "ArrowUp", "ArrowUp"},     {0x27, "ArrowRight", "ArrowRight"}, {0x28, "ArrowDown", "ArrowDown"},
    {0x2D, "Insert", "Insert"},       {0x2E, "Delete", "Delete"},
};

// A key in the table returns at once with its names. Letters, digits and F1 to F12 get names built
// from the code, any other key gets neither key nor code, and only these get location 0 when
// extended.
nlohmann::json KeyParams(const char* type, unsigned vk, unsigned flags, int modifiers) {
  nlohmann::json p = {{"type", type},
                      {"windowsVirtualKeyCode", vk},
                      {"nativeVirtualKeyCode", vk},
                      {"modifiers", modifiers},
                      {"autoRepeat", (flags & kKeyRepeat) != 0}};
  for (const auto& k : kKeyNames) {
    if (k.vk == vk) {
      p["key"] = k.key;
      p["code"] = k.code;
      return p;
    }
  }
  if (vk >= 'A' && vk <= 'Z') {
    // The letter is capital when exactly one of Shift and Caps Lock is on: Shift held with Caps
    // Lock on gives key "a" and code "KeyA" for 'A' (0x41).
    bool upper = ((modifiers & kModShift) != 0) != ((GetKeyState(VK_CAPITAL) & 1) != 0);
    p["key"] = std::string(1, static_cast<char>(upper ? vk : vk - 'A' + 'a'));
    p["code"] = std::string("Key") + static_cast<char>(vk);
  } else if (vk >= '0' && vk <= '9') {
    p["key"] = std::string(1, static_cast<char>(vk));
    p["code"] = std::string("Digit") + static_cast<char>(vk);
  } else if (vk >= 0x70 && vk <= 0x7B) {
    // 0x70 - 0x6F gives F1, and 0x7B gives F12.
    p["key"] = "F" + std::to_string(vk - 0x6F);
    p["code"] = "F" + std::to_string(vk - 0x6F);
  }
  if (flags & kKeyExtended) p["location"] = 0;
  return p;
}

}  // namespace

// The held modifiers as the thread's key state has them for the message being
// handled: nothing is remembered here, so a key released while another window had the
// focus is never held for the page. Mouse messages name shift and control themselves.
int InputTranslator::Modifiers() {
  int m = 0;
  if (GetKeyState(VK_MENU) < 0) m |= kModAlt;
  if (GetKeyState(VK_CONTROL) < 0) m |= kModControl;
  if (GetKeyState(VK_SHIFT) < 0) m |= kModShift;
  return m;
}

int InputTranslator::MouseModifiers(unsigned mouseFlags) {
  int m = GetKeyState(VK_MENU) < 0 ? kModAlt : 0;
  if (mouseFlags & kFlagControl) m |= kModControl;
  if (mouseFlags & kFlagShift) m |= kModShift;
  return m;
}

// Any Alt cancels the shortcut, and each shortcut needs exactly its own one of Control and Shift,
// so Ctrl+Shift+C and Ctrl+Shift+Insert give None.
InputTranslator::ClipboardKey InputTranslator::ClipboardShortcut(unsigned vk) {
  int m = Modifiers();
  if ((m & kModAlt) != 0) return ClipboardKey::None;
  bool control = (m & kModControl) != 0, shift = (m & kModShift) != 0;
  if (control && !shift && vk == 'C') return ClipboardKey::Copy;
  if (control && !shift && vk == 0x2D) return ClipboardKey::Copy;  // Ctrl+Insert
  if (control && !shift && vk == 'X') return ClipboardKey::Cut;
  if (!control && shift && vk == 0x2E) return ClipboardKey::Cut;  // Shift+Delete
  if (control && !shift && vk == 'V') return ClipboardKey::Paste;
  if (!control && shift && vk == 0x2D) return ClipboardKey::Paste;  // Shift+Insert
  return ClipboardKey::None;
}

std::optional<nlohmann::json> InputTranslator::Mouse(unsigned message, int x, int y, unsigned flags) {
  const char* type = nullptr;
  const char* button = "none";
  switch (message) {
    case kMouseMove: type = "mouseMoved"; break;
    // A double-click message is sent as a press too; only its click count differs.
    case kLeftDown: case kLeftDouble: type = "mousePressed", button = "left"; break;
    case kLeftUp: type = "mouseReleased", button = "left"; break;
    case kRightDown: case kRightDouble: type = "mousePressed", button = "right"; break;
    case kRightUp: type = "mouseReleased", button = "right"; break;
    case kMiddleDown: case kMiddleDouble: type = "mousePressed", button = "middle"; break;
    case kMiddleUp: type = "mouseReleased", button = "middle"; break;
    default: return std::nullopt;
  }
  // Windows sends down, up, double-click, up: the double-click press and the release
  // after it carry click count 2.
  if (message == kLeftDown || message == kRightDown || message == kMiddleDown) clickCount = 1;
  if (message == kLeftDouble || message == kRightDouble || message == kMiddleDouble) clickCount = 2;
  int buttons = 0;
  if (flags & kFlagLeft) buttons |= 1;
  if (flags & kFlagRight) buttons |= 2;
  if (flags & kFlagMiddle) buttons |= 4;
  // Only a move with no button held puts the count back to 1. A drag after a double-click keeps 2,
  // so its release still reports 2.
  if (message == kMouseMove && buttons == 0) clickCount = 1;
  if (message == kMouseMove) {
    if (buttons & 1) button = "left";
    else if (buttons & 2) button = "right";
    else if (buttons & 4) button = "middle";
  }
  nlohmann::json p = {{"type", type}, {"x", Place(x)},   {"y", Place(y)},
                      {"button", button}, {"buttons", buttons}, {"modifiers", MouseModifiers(flags)}};
  if (message != kMouseMove) p["clickCount"] = clickCount;
  return p;
}

// The arithmetic is on integers: -240 gives deltaY 200, and a finer delta of 60 gives -50.
nlohmann::json InputTranslator::Wheel(int x, int y, int delta, unsigned flags) {
  // One notch (120) scrolls 100 pixels; a turn towards the user (negative) scrolls down.
  return {{"type", "mouseWheel"}, {"x", Place(x)},     {"y", Place(y)},
          {"deltaX", 0},          {"deltaY", -delta * 100 / 120}, {"modifiers", MouseModifiers(flags)}};
}

// At scale 1 the device pixel is sent unchanged; otherwise the scale's ToCss gives the CSS place.
nlohmann::json InputTranslator::Place(int device) const {
  return scale.IsOne() ? nlohmann::json(device) : nlohmann::json(scale.ToCss(device));
}

// Auto-repeated downs add nothing new to the set, and a system key adds the Alt bit whatever the
// key state says.
nlohmann::json InputTranslator::KeyDown(unsigned vk, unsigned flags, bool systemKey) {
  keysDown.insert(vk);
  return KeyParams("rawKeyDown", vk, flags, Modifiers() | (systemKey ? kModAlt : 0));
}

std::optional<nlohmann::json> InputTranslator::KeyUp(unsigned vk, unsigned flags, bool systemKey) {
  // The first key-up after any number of downs is sent and removes the key, so a second key-up is
  // dropped.
  if (keysDown.erase(vk) == 0) return std::nullopt;
  return KeyParams("keyUp", vk, flags, Modifiers() | (systemKey ? kModAlt : 0));
}

InputTranslator::CharAction InputTranslator::Char(unsigned code, nlohmann::json& params, std::string& insertText) {
  // Only the low 16 bits are taken as a UTF-16 unit. A high surrogate is kept, and nothing is sent
  // until its low half arrives.
  char16_t unit = static_cast<char16_t>(code & 0xFFFF);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pendingHighSurrogate = unit;
    return CharAction::None;
  }
  std::u16string text;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // A low surrogate with no high half before it is dropped.
    if (!pendingHighSurrogate) return CharAction::None;
    text = {pendingHighSurrogate, unit};
  } else {
    text = {unit};
  }
  pendingHighSurrogate = 0;
  // Backspace, tab, escape and the other control characters act on key down.
  if (unit < 0x20 && unit != '\r') return CharAction::None;
  if (unit == 0x7F) return CharAction::None;
  // Any unit from 0x80 up, and so every surrogate pair, is inserted as UTF-8; for example, U+00E9
  // becomes the two bytes C3 A9.
  if (unit >= 0x80) {
    insertText = services::Utf16ToUtf8(text);
    return CharAction::InsertText;
  }
  std::string s(1, static_cast<char>(unit));
  params = {{"type", "char"}, {"text", s}, {"unmodifiedText", s}, {"key", unit == '\r' ? "Enter" : s},
            {"windowsVirtualKeyCode", unit}, {"modifiers", Modifiers()}};
  return CharAction::CharEvent;
}

}  // namespace wkechromium
