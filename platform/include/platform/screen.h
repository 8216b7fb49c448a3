// The screen: composes the top-level windows into frames and turns user input into
// window messages. Two presenters implement it: SDL2 (a real window with mouse,
// keyboard and input methods) and headless (memory only; tests inject input).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

namespace platform {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top to bottom
};

enum class MouseButton { Left, Right, Middle };

class Screen {
 public:
  virtual ~Screen() = default;
  // Composes every visible window as it stands now.
  virtual Frame Compose() = 0;
  // Presents the latest frame if anything changed and pumps the presenter's own
  // events into window messages, for presenters that need the user-interface thread
  // for it. Called from that thread's message loops; a presenter with a thread of its
  // own (SDL) does nothing here.
  virtual void Present() = 0;
  virtual const char* Name() const = 0;
};

// "sdl" or "headless"; without a name, PROMO_SCREEN decides, and headless is taken
// when no display is set. Answers the screen in use (created once per process).
Screen& UseScreen(const std::string& name = "");
Screen* CurrentScreen();

// The cursor a window wants while the mouse is over it: the window property
// kCursorProperty holds kHandCursor for the hand; absent means the arrow.
inline constexpr const char* kCursorProperty = "promo.cursor";
inline const HANDLE kHandCursor = reinterpret_cast<HANDLE>(1);

// Writes the composed frame as a PNG file; false on failure.
bool SaveScreenshot(const std::string& path);
bool WritePng(const Frame& frame, const std::string& path);

// Input, in screen coordinates, as a user would give it. Each call ends up as the
// right messages in the right window's queue (hit-testing, capture, focus).
void InjectMouseMove(int x, int y);
void InjectMouseButton(MouseButton button, bool down, int x, int y, bool doubleClick = false);
void InjectMouseWheel(int x, int y, int delta);
void InjectKey(UINT virtualKey, bool down, bool repeat = false, bool extended = false);
// Every key still down goes up (the screen lost the keyboard: its releases go elsewhere).
void ReleaseHeldKeys();
void InjectText(const std::u16string& text);          // WM_CHAR per UTF-16 unit
void InjectImeComposition(const std::u16string& committed);  // start, then committed text
// A person typing keys with an input method switched on: where the focus window lets
// an input method compose, what the method commits arrives (as above); for a window
// without an input context the method is off and the keys arrive as keys, as the
// SDL screen gives them once it has stopped the desktop's input method there.
void InjectTypingThroughInputMethod(const std::vector<UINT>& keys, const std::u16string& committed);

}  // namespace platform
