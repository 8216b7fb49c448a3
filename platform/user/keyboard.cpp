// Key state, cursor position and the translation of key presses into characters.
#include <array>
#include <atomic>
#include <mutex>

#include "platform/input_state.h"
#include "user/message_queue.h"
#include "win/kernel.h"

namespace platform {
namespace {

constexpr UINT kCapsLock = 0x14;

struct InputState {
  std::array<std::atomic<uint8_t>, 256> keys{};  // bit 7: down, bit 0: toggled
  std::mutex pointLock;
  POINT cursor{};
};

InputState& State() {
  static InputState* state = new InputState;
  return *state;
}

bool IsDown(UINT key) { return State().keys[key & 0xFF].load() & 0x80; }
bool IsToggled(UINT key) { return State().keys[key & 0xFF].load() & 0x01; }

// The character of a key press on a US keyboard, or 0 when the key has none.
char16_t CharacterOf(UINT key) {
  bool shift = IsDown(VK_SHIFT);
  if (key >= 'A' && key <= 'Z') {
    bool upper = shift != IsToggled(kCapsLock);
    return static_cast<char16_t>(upper ? key : key + ('a' - 'A'));
  }
  if (key >= '0' && key <= '9') {
    static const char kShifted[] = ")!@#$%^&*(";
    return static_cast<char16_t>(shift ? kShifted[key - '0'] : key);
  }
  switch (key) {
    case VK_SPACE:
      return u' ';
    case VK_TAB:
      return u'\t';
    case VK_RETURN:
      return u'\r';
    case VK_BACK:
      return u'\b';
    case VK_ESCAPE:
      return 0x1B;
    default:
      return 0;
  }
}

}  // namespace

void SetKeyDown(UINT virtualKey, bool down) {
  auto& key = State().keys[virtualKey & 0xFF];
  uint8_t value = key.load();
  bool wasDown = value & 0x80;
  if (down && !wasDown) value ^= 0x01;
  value = down ? (value | 0x80) : (value & 0x7F);
  key.store(value);
}

void ResetKeyStates() {
  for (auto& key : State().keys) key.store(0);
}

void SetCursorPosition(POINT screenPoint) {
  std::lock_guard<std::mutex> guard(State().pointLock);
  State().cursor = screenPoint;
}

POINT CursorPosition() {
  std::lock_guard<std::mutex> guard(State().pointLock);
  return State().cursor;
}

}  // namespace platform

short WINAPI GetKeyState(int virtualKey) {
  uint8_t value = platform::State().keys[virtualKey & 0xFF].load();
  return static_cast<short>(((value & 0x80) ? 0x8000 : 0) | (value & 0x01));
}

BOOL WINAPI TranslateMessage(const MSG* message) {
  if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
  char16_t character = platform::CharacterOf(message->wParam);
  if (!character) return FALSE;
  UINT charMessage = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The character is read next, before anything posted after the key.
  return platform::PostToThread(GetCurrentThreadId(),
                                MSG{message->hwnd, charMessage, character, message->lParam, 0, {}}, true)
             ? TRUE
             : FALSE;
}
