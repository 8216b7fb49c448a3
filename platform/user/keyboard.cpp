// Key state, cursor position and the translation of key presses into characters.
#include <array>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/input_state.h"
#include "user/message_queue.h"
#include "win/kernel.h"

namespace platform {
namespace {

using KeyStates = std::array<std::atomic<uint8_t>, 256>;  // bit 7: down, bit 0: toggled

struct InputState {
  KeyStates now{};        // the keyboard now
  KeyStates retrieved{};  // as of the key messages retrieved so far
  std::mutex lock;        // guards what follows
  POINT cursor{};
  std::map<unsigned, char16_t> layout;  // recorded characters by key and modifiers
};

InputState& State() {
  static InputState* state = new InputState;
  return *state;
}

void Press(KeyStates& keys, UINT virtualKey, bool down) {
  auto& key = keys[virtualKey & 0xFF];
  uint8_t value = key.load();
  bool wasDown = value & 0x80;
  if (down && !wasDown) value ^= 0x01;
  value = down ? (value | 0x80) : (value & 0x7F);
  key.store(value);
}

bool Down(const KeyStates& keys, UINT key) { return keys[key & 0xFF].load() & 0x80; }
bool Toggled(const KeyStates& keys, UINT key) { return keys[key & 0xFF].load() & 0x01; }

// The modifiers that choose a key's character: shift, caps lock, AltGr (Ctrl and Alt).
unsigned LayoutSlot(const KeyStates& keys, UINT virtualKey) {
  unsigned slot = virtualKey & 0xFF;
  if (Down(keys, VK_SHIFT)) slot |= 0x100;
  if (Toggled(keys, VK_CAPITAL)) slot |= 0x200;
  if (Down(keys, VK_CONTROL) && Down(keys, VK_MENU)) slot |= 0x400;
  return slot;
}

// A US keyboard: the unshifted and shifted character of the keys that type one.
struct UsKey {
  UINT key;
  char plain;
  char shifted;
};
constexpr UsKey kUsKeys[] = {
    {0x20, ' ', ' '},  {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
    {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'},
    {0xDD, ']', '}'},  {0xDE, '\'', '"'}, {0x6A, '*', '*'}, {0x6B, '+', '+'}, {0x6D, '-', '-'},
    {0x6E, '.', '.'},  {0x6F, '/', '/'}, {0x09, '\t', '\t'}, {0x0D, '\r', '\r'}, {0x08, '\b', '\b'},
    {0x1B, 0x1B, 0x1B},
};

char16_t UsCharacter(UINT key, bool shift, bool caps) {
  if (key >= 'A' && key <= 'Z') {
    bool upper = shift != caps;
    return static_cast<char16_t>(upper ? key : key + ('a' - 'A'));
  }
  if (key >= '0' && key <= '9') {
    static const char kShifted[] = ")!@#$%^&*(";
    return static_cast<char16_t>(shift ? kShifted[key - '0'] : key);
  }
  if (key >= 0x60 && key <= 0x69) return static_cast<char16_t>('0' + (key - 0x60));  // keypad digits
  for (const UsKey& row : kUsKeys)
    if (row.key == key) return static_cast<char16_t>(shift ? row.shifted : row.plain);
  return 0;
}

// With Ctrl (and without Alt) a key types a control character or nothing, as on Windows.
char16_t ControlCharacter(UINT key) {
  if (key >= 'A' && key <= 'Z') return static_cast<char16_t>(key - 'A' + 1);
  switch (key) {
    case 0xDB: return 0x1B;
    case 0xDC: return 0x1C;
    case 0xDD: return 0x1D;
    case VK_BACK: return 0x7F;
    case VK_RETURN: return 0x0A;
    case VK_SPACE: return u' ';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
  }
}

}  // namespace

void SetKeyDown(UINT virtualKey, bool down) {
  Press(State().now, virtualKey, down);
  Press(State().retrieved, virtualKey, down);
}

void ResetKeyStates() {
  for (auto& key : State().now) key.store(0);
  for (auto& key : State().retrieved) key.store(0);
}

void SetAsyncKeyDown(UINT virtualKey, bool down) { Press(State().now, virtualKey, down); }

bool IsAsyncKeyDown(UINT virtualKey) { return Down(State().now, virtualKey); }

void SetKeyToggled(UINT virtualKey, bool toggled) {
  for (KeyStates* keys : {&State().now, &State().retrieved}) {
    auto& key = (*keys)[virtualKey & 0xFF];
    key.store(static_cast<uint8_t>((key.load() & 0x80) | (toggled ? 1 : 0)));
  }
}

void NoteRetrievedMessage(const MSG& message) {
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Press(State().retrieved, static_cast<UINT>(message.wParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      Press(State().retrieved, static_cast<UINT>(message.wParam), false);
      break;
    default:
      break;
  }
}

void SetLayoutCharacter(UINT virtualKey, char16_t character) {
  InputState& state = State();
  unsigned slot = LayoutSlot(state.now, virtualKey);
  std::lock_guard<std::mutex> guard(state.lock);
  state.layout[slot] = character;
}

char16_t CharacterOfKey(UINT virtualKey) {
  InputState& state = State();
  const KeyStates& keys = state.retrieved;
  bool control = Down(keys, VK_CONTROL), alt = Down(keys, VK_MENU);
  if (control && !alt) return ControlCharacter(virtualKey);
  {
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.layout.find(LayoutSlot(keys, virtualKey));
    if (found != state.layout.end()) return found->second;
  }
  if (control && alt) return 0;  // AltGr: only what the layout recorded
  return UsCharacter(virtualKey, Down(keys, VK_SHIFT), Toggled(keys, VK_CAPITAL));
}

void SetCursorPosition(POINT screenPoint) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().cursor = screenPoint;
}

POINT CursorPosition() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().cursor;
}

}  // namespace platform

short WINAPI GetKeyState(int virtualKey) {
  uint8_t value = platform::State().retrieved[virtualKey & 0xFF].load();
  return static_cast<short>(((value & 0x80) ? 0x8000 : 0) | (value & 0x01));
}

short WINAPI GetAsyncKeyState(int virtualKey) {
  return static_cast<short>(platform::IsAsyncKeyDown(static_cast<UINT>(virtualKey)) ? 0x8000 : 0);
}

BOOL WINAPI TranslateMessage(const MSG* message) {
  if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
  char16_t character = platform::CharacterOfKey(static_cast<UINT>(message->wParam));
  if (!character) return FALSE;
  UINT charMessage = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The character is read next, before anything posted after the key.
  return platform::PostToThread(GetCurrentThreadId(),
                                MSG{message->hwnd, charMessage, character, message->lParam, 0, {}}, true)
             ? TRUE
             : FALSE;
}
