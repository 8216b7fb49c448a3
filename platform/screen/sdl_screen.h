// The SDL2 screen: a real borderless window showing the bottom-most top-level window
// of the platform, placed at (50, 50) in that window's size. It follows the window's
// size and minimised state, and turns SDL's mouse, keyboard and text-input events into
// the same injected input the tests use.
//
// It runs on a thread of its own, which owns the SDL window: the program spends most
// of its time in message-dispatching waits of its own, and the window must go on
// showing new frames and taking input during them. Everything it reads of the window
// system (composition, hit-testing, capture, focus) is safe from any thread, and input
// reaches the windows as posted messages.
//
// Moving it: press the left mouse button on any part of the window's background that
// no control covers (for the main window: the wallpaper around the tab control, e.g.
// beside the logo) and drag; the window manager moves the window.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <cstdint>
#include <thread>

#include "screen_parts.h"

namespace platform {

class SdlScreen : public Screen {
 public:
  SdlScreen() = default;
  ~SdlScreen() override;
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  // Starts the screen's thread and SDL's video on it; false when no display can be opened.
  bool Start();
  // Ends the thread and closes the window (at the latest when the process ends).
  void Stop();

  Frame Compose() override { return ComposeScreen().frame; }
  // The screen's thread presents and pumps by itself.
  void Present() override {}
  const char* Name() const override { return "sdl"; }
  SDL_Window* Window() const { return window_; }

 private:
  bool OpenWindow();
  void CloseWindow();
  void Run();
  void Refresh();
  void HandleEvent(const SDL_Event& event);
  void TakeTextOfKey(UINT virtualKey);
  // The desktop's clipboard is SDL's, used on the screen's thread only: other threads
  // hand their requests over and wait (bounded) for the answer.
  bool ReadClipboard(std::u16string* text);
  void WriteClipboard(const std::u16string& text);
  void ServeClipboard();
  void FollowTopLevel(const ComposedFrame& composed);
  void UpdateTextInputRect();
  void FollowInputMethod();
  POINT ToScreen(int x, int y) const { return POINT{x + origin_.x, y + origin_.y}; }
  static SDL_HitTestResult HitTest(SDL_Window* window, const SDL_Point* point, void* data);

  std::thread thread_;
  std::atomic<bool> stopping_{false};
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  uint64_t shownGeneration_ = UINT64_MAX;
  HWND topLevel_ = nullptr;
  POINT origin_{0, 0};
  bool minimised_ = false;
  uint64_t minimiseAskedAt_ = 0;  // SDL ticks of the last request to minimise
  bool composing_ = false;
  bool textInputOn_ = true;  // SDL gives text input (the desktop's input method composes)
  POINT lastMouse_{0, 0};  // where the wheel turns: the last pointer position seen
  SDL_Rect textInputRect_{0, 0, 0, 0};

  std::mutex clipboardLock_;  // guards the clipboard requests below
  std::condition_variable clipboardServed_;
  std::optional<std::u16string> clipboardToWrite_;
  uint64_t clipboardReadsAsked_ = 0;
  uint64_t clipboardReadsServed_ = 0;
  std::u16string clipboardRead_;
  uint32_t wakeEvent_ = 0;  // an SDL event type that only wakes the thread
};

}  // namespace platform
