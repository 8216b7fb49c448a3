// The SDL2 presenter.
#include "sdl_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "platform/compositor.h"
#include "platform/desktop_clipboard.h"
#include "platform/input_state.h"
#include "sdl_keys.h"
#include "services/text_codec.h"
#include "win/kernel.h"
#include "win/user.h"

namespace platform {
namespace {

constexpr int kWindowLeft = 50;
constexpr int kWindowTop = 50;
constexpr int kFrameMs = 16;
constexpr uint64_t kMinimiseGraceMs = 2000;
constexpr auto kClipboardWait = std::chrono::seconds(2);

std::u16string WindowCaption(HWND window) {
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(window, text.data(), length + 1))));
  return text;
}

bool MouseButtonFromSdl(uint8_t sdlButton, MouseButton* button) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: *button = MouseButton::Left; return true;
    case SDL_BUTTON_RIGHT: *button = MouseButton::Right; return true;
    case SDL_BUTTON_MIDDLE: *button = MouseButton::Middle; return true;
    default: return false;
  }
}

}  // namespace

SdlScreen::~SdlScreen() { Stop(); }

bool SdlScreen::Start() {
  std::promise<bool> opened;
  std::future<bool> answer = opened.get_future();
  thread_ = std::thread([this, &opened] {
    bool ok = OpenWindow();
    opened.set_value(ok);
    if (ok) Run();
  });
  if (answer.get()) return true;
  thread_.join();
  return false;
}

void SdlScreen::Stop() {
  ConnectDesktopClipboard({});
  stopping_ = true;
  {
    std::lock_guard<std::mutex> hold(clipboardLock_);
    clipboardServed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

bool SdlScreen::OpenWindow() {
  // The click that activates the window is a click too, as on Windows; SDL drops a
  // press that comes right after the focus otherwise.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "screen: SDL video unavailable (%s); using the headless screen\n", SDL_GetError());
    return false;
  }
  window_ = SDL_CreateWindow("", kWindowLeft, kWindowTop, 1, 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  if (!window_) {
    std::fprintf(stderr, "screen: no SDL window (%s); using the headless screen\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  SDL_SetWindowHitTest(window_, &SdlScreen::HitTest, this);
  SDL_StartTextInput();
  SetKeyToggled(VK_CAPITAL, (SDL_GetModState() & KMOD_CAPS) != 0);
  wakeEvent_ = SDL_RegisterEvents(1);
  ConnectDesktopClipboard({[this](std::u16string* text) { return ReadClipboard(text); },
                           [this](const std::u16string& text) { WriteClipboard(text); }});
  return true;
}

void SdlScreen::CloseWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Waits up to a frame for events, hands them on, then shows what changed.
void SdlScreen::Run() {
  while (!stopping_) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kFrameMs)) {
      HandleEvent(event);
      while (SDL_PollEvent(&event)) HandleEvent(event);
    }
    ServeClipboard();
    Refresh();
  }
  CloseWindow();
}

bool SdlScreen::ReadClipboard(std::u16string* text) {
  std::unique_lock<std::mutex> hold(clipboardLock_);
  uint64_t ticket = ++clipboardReadsAsked_;
  if (wakeEvent_ != static_cast<uint32_t>(-1)) {
    SDL_Event wake{};
    wake.type = wakeEvent_;
    SDL_PushEvent(&wake);
  }
  if (!clipboardServed_.wait_for(hold, kClipboardWait,
                                 [&] { return clipboardReadsServed_ >= ticket || stopping_.load(); }) ||
      clipboardReadsServed_ < ticket)
    return false;
  *text = clipboardRead_;
  return true;
}

void SdlScreen::WriteClipboard(const std::u16string& text) {
  std::lock_guard<std::mutex> hold(clipboardLock_);
  clipboardToWrite_ = text;
  if (wakeEvent_ != static_cast<uint32_t>(-1)) {
    SDL_Event wake{};
    wake.type = wakeEvent_;
    SDL_PushEvent(&wake);
  }
}

void SdlScreen::ServeClipboard() {
  std::optional<std::u16string> toWrite;
  uint64_t asked = 0;
  bool needRead = false;
  {
    std::lock_guard<std::mutex> hold(clipboardLock_);
    toWrite.swap(clipboardToWrite_);
    asked = clipboardReadsAsked_;
    needRead = asked != clipboardReadsServed_;
  }
  if (toWrite) SDL_SetClipboardText(services::Utf16ToUtf8(*toWrite).c_str());
  if (!needRead) return;
  std::u16string read;
  char* text = SDL_GetClipboardText();
  if (text) read = services::Utf8ToUtf16(text);
  SDL_free(text);
  std::lock_guard<std::mutex> hold(clipboardLock_);
  clipboardRead_ = read;
  clipboardReadsServed_ = asked;
  clipboardServed_.notify_all();
}

// Points on the top-level window's own background drag the whole window.
SDL_HitTestResult SdlScreen::HitTest(SDL_Window*, const SDL_Point* point, void* data) {
  auto* self = static_cast<SdlScreen*>(data);
  if (!self->topLevel_) return SDL_HITTEST_NORMAL;
  HWND under = WindowFromPoint(self->ToScreen(point->x, point->y));
  return under == self->topLevel_ ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

void SdlScreen::Refresh() {
  if (topLevel_ && IsWindow(topLevel_) && IsIconic(topLevel_)) {
    if (!minimised_) {
      minimised_ = true;
      minimiseAskedAt_ = SDL_GetTicks64();
      SDL_MinimizeWindow(window_);
    }
    // Without a window manager nothing iconifies the window: it stays on the screen,
    // and so must stay usable. The window comes back when the desktop has not
    // minimised it in a while; a manager that does so later is followed then.
    bool iconified = (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    if (iconified || SDL_GetTicks64() - minimiseAskedAt_ < kMinimiseGraceMs) return;
    ShowWindow(topLevel_, SW_RESTORE);
  }
  if (minimised_) {
    minimised_ = false;
    SDL_RestoreWindow(window_);
    shownGeneration_ = UINT64_MAX;
  }
  FollowInputMethod();
  UpdateTextInputRect();
  uint64_t generation = ScreenGeneration();
  if (generation == shownGeneration_) return;
  ComposedFrame composed = ComposeScreen();
  shownGeneration_ = generation;
  if (!composed.topLevel || composed.frame.width <= 0 || composed.frame.height <= 0) return;
  FollowTopLevel(composed);

  const Frame& frame = composed.frame;
  if (!texture_ || textureWidth_ != frame.width || textureHeight_ != frame.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                 frame.height);
    textureWidth_ = frame.width;
    textureHeight_ = frame.height;
  }
  if (!texture_) return;
  SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 4);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void SdlScreen::FollowTopLevel(const ComposedFrame& composed) {
  topLevel_ = composed.topLevel;
  origin_ = composed.origin;
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width != composed.frame.width || height != composed.frame.height)
    SDL_SetWindowSize(window_, composed.frame.width, composed.frame.height);
  // The caption is not drawn (the window has no title bar) but names it in task lists.
  std::string title = services::Utf16ToUtf8(WindowCaption(topLevel_));
  if (title != SDL_GetWindowTitle(window_)) SDL_SetWindowTitle(window_, title.c_str());
  if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN)) SDL_ShowWindow(window_);
}

// The desktop's input method composes only for a focus window with an input context:
// a password field has none, and there the keys arrive as keys.
void SdlScreen::FollowInputMethod() {
  HWND focus = GetFocus();
  bool allowed = !focus || InputMethodAllowed(focus);
  if (allowed == textInputOn_) return;
  textInputOn_ = allowed;
  if (allowed)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

void SdlScreen::UpdateTextInputRect() {
  HWND window = nullptr;
  POINT position{0, 0};
  RECT excluded{0, 0, 0, 0};
  if (!CandidateWindowPlacement(&window, &position, &excluded)) return;
  SDL_Rect rect{position.x - origin_.x, position.y - origin_.y, 1, 20};
  if (excluded.right > excluded.left && excluded.bottom > excluded.top)
    rect = SDL_Rect{excluded.left - origin_.x, excluded.top - origin_.y, excluded.right - excluded.left,
                    excluded.bottom - excluded.top};
  if (rect.x != textInputRect_.x || rect.y != textInputRect_.y || rect.w != textInputRect_.w ||
      rect.h != textInputRect_.h) {
    textInputRect_ = rect;
    SDL_SetTextInputRect(&textInputRect_);
  }
}

// A key that types a character brings SDL's text event for it right behind its key
// event. Windows makes that character of the key message (TranslateMessage): the text
// event is taken off the queue, and the character it names is recorded as what the
// desktop's layout gives for this key with the modifiers held now. Text that no plain
// key typed (an input method's, or a key without a virtual key) stays and arrives as
// characters of its own.
void SdlScreen::TakeTextOfKey(UINT virtualKey) {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || next.type != SDL_TEXTINPUT) return;
  std::u16string text = services::Utf8ToUtf16(next.text.text);
  if (text.size() != 1) return;
  SetLayoutCharacter(virtualKey, text[0]);
  SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
}

void SdlScreen::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      POINT at = ToScreen(event.motion.x, event.motion.y);
      lastMouse_ = at;
      InjectMouseMove(at.x, at.y);
      HWND under = WindowFromPoint(at);
      bool hand = under && GetPropA(under, kCursorProperty) == kHandCursor;
      static SDL_Cursor* handCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
      static SDL_Cursor* arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
      SDL_SetCursor(hand ? handCursor : arrowCursor);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton button;
      if (!MouseButtonFromSdl(event.button.button, &button)) break;
      POINT at = ToScreen(event.button.x, event.button.y);
      lastMouse_ = at;
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // A press on a window meant to be minimised shows that nothing iconified it.
      if (down && topLevel_ && IsWindow(topLevel_) && IsIconic(topLevel_)) ShowWindow(topLevel_, SW_RESTORE);
      InjectMouseButton(button, down, at.x, at.y, down && event.button.clicks == 2);
      break;
    }
    case SDL_MOUSEWHEEL: {
      POINT at = lastMouse_;
      int delta = event.wheel.y * 120;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      if (delta) InjectMouseWheel(at.x, at.y, delta);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool extended = false;
      UINT key = VirtualKeyFromSdl(event.key.keysym.sym, &extended);
      if (!key) break;
      if (event.type == SDL_KEYDOWN) TakeTextOfKey(key);
      InjectKey(key, event.type == SDL_KEYDOWN, event.key.repeat != 0, extended);
      break;
    }
    case SDL_TEXTEDITING:
      if (event.edit.text[0] && !composing_) {
        composing_ = true;
        InjectImeStart();
      }
      break;
    case SDL_TEXTINPUT:
      InjectText(services::Utf8ToUtf16(event.text.text));
      composing_ = false;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SetKeyToggled(VK_CAPITAL, (SDL_GetModState() & KMOD_CAPS) != 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The keys released from now on are told to another window.
          ReleaseHeldKeys();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          if (topLevel_) PostMessageW(topLevel_, WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          if (topLevel_ && !minimised_) {
            minimised_ = true;
            ShowWindow(topLevel_, SW_MINIMIZE);
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
          if (topLevel_ && minimised_) {
            minimised_ = false;
            ShowWindow(topLevel_, SW_RESTORE);
          }
          shownGeneration_ = UINT64_MAX;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          shownGeneration_ = UINT64_MAX;
          break;
        default:
          break;
      }
      break;
    case SDL_QUIT:
      if (topLevel_) PostMessageW(topLevel_, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace platform
