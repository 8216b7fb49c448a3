// The SDL presenter under SDL's dummy video driver: its window follows the top-level
// window's size, and SDL's events become the same window messages as injected input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdl_keys.h"
#include "sdl_screen.h"
#include "testing/message_recorder.h"
#include "win/windows.h"

namespace {

using platform::testing::Arrival;
using platform::testing::Expected;
using platform::testing::kParameters;
using platform::testing::LoggedMessage;
using platform::testing::RecordingWindows;

// WM_CLOSE is logged and answered, so the window stays.
std::optional<LRESULT> KeepOpen(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) return 0;
  return std::nullopt;
}

// An input message as the table expects it: window, message, both parameters.
Expected Input(const char* window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Expected{window, message, Arrival::Posted, kParameters, wParam, lParam};
}

// The screen works on its own thread: wait (a bounded real time) for what it does.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    SDL_Delay(5);
  }
  return done();
}

class SdlPresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!screen.Start()) GTEST_SKIP() << "no SDL video driver";
    // The top-level window at (50, 50), 300x200; a child at (10, 20), 100x50.
    top = windows.Create("top", WS_VISIBLE, {50, 50, 350, 250}, nullptr, KeepOpen);
    child = windows.Create("child", WS_CHILD | WS_VISIBLE, {10, 20, 110, 70}, top);
    ASSERT_TRUE(Eventually([this] { return WindowSize().cx == 300; })) << "the screen thread shows the window";
    Take();
  }
  void TearDown() override {
    if (top) DestroyWindow(top);
    Take();
  }

  std::vector<LoggedMessage> Take() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return windows.Log().Take();
  }

  SIZE WindowSize() {
    int width = 0, height = 0;
    SDL_GetWindowSize(screen.Window(), &width, &height);
    return SIZE{width, height};
  }

  void Push(SDL_Event event) {
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
  }

  platform::SdlScreen screen;
  RecordingWindows windows{platform::testing::InputMessage};
  HWND top = nullptr;
  HWND child = nullptr;
};

TEST_F(SdlPresenter, WindowFollowsTheTopLevelSize) {
  EXPECT_EQ(WindowSize().cx, 300);
  EXPECT_EQ(WindowSize().cy, 200);
  SetWindowTextW(top, u"推广");
  MoveWindow(top, 50, 50, 210, 90, TRUE);
  EXPECT_TRUE(Eventually([this] { return WindowSize().cx == 210 && WindowSize().cy == 90; }));
  EXPECT_TRUE(Eventually([this] { return std::string(SDL_GetWindowTitle(screen.Window())) == "推广"; }));
}

TEST_F(SdlPresenter, EventsBecomeWindowMessages) {
  SetFocus(child);
  Take();
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 15, event.motion.y = 25;
  Push(event);
  event = SDL_Event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT, event.button.clicks = 2, event.button.x = 15, event.button.y = 25;
  Push(event);
  event.type = SDL_MOUSEBUTTONUP;
  Push(event);
  event = SDL_Event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = 1;
  Push(event);
  event = SDL_Event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = SDLK_LEFT;
  event.key.repeat = 1;
  Push(event);
  event.type = SDL_KEYUP;
  event.key.repeat = 0;
  Push(event);
  event = SDL_Event{};
  event.type = SDL_TEXTEDITING;
  SDL_strlcpy(event.edit.text, "ni", sizeof(event.edit.text));
  Push(event);
  event = SDL_Event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, "你a", sizeof(event.text.text));
  Push(event);
  event = SDL_Event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(event);

  // Window point (15, 25) is screen (65, 75): child client (5, 5).
  const std::vector<Expected> expected = {
      Input("child", WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)),
      Input("child", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5)),
      Input("child", WM_LBUTTONUP, 0, MAKELPARAM(5, 5)),
      Input("child", WM_MOUSEWHEEL, static_cast<WPARAM>(120u << 16), MAKELPARAM(65, 75)),
      Input("child", WM_KEYDOWN, VK_LEFT, 0x41000001),
      Input("child", WM_KEYUP, VK_LEFT, static_cast<LPARAM>(0xC1000001u)),
      Input("child", WM_IME_STARTCOMPOSITION, 0, 0),
      Input("child", WM_CHAR, 0x4F60, 1),
      Input("child", WM_CHAR, 'a', 1),
      Input("top", WM_CLOSE, 0, 0),
  };
  std::vector<LoggedMessage> got;
  Eventually([&] {
    std::vector<LoggedMessage> more = Take();
    got.insert(got.end(), more.begin(), more.end());
    return got.size() >= expected.size();
  });
  platform::testing::ExpectSequence(got, expected);
}

TEST(SdlKeys, VirtualKeysAndExtendedFlags) {
  struct Row {
    SDL_Keycode key;
    UINT virtualKey;
    bool extended;
  } rows[] = {{SDLK_a, 'A', false},       {SDLK_z, 'Z', false},          {SDLK_5, '5', false},
              {SDLK_F5, 0x74, false},     {SDLK_RETURN, VK_RETURN, false}, {SDLK_KP_ENTER, VK_RETURN, true},
              {SDLK_DELETE, VK_DELETE, true}, {SDLK_RCTRL, VK_CONTROL, true}, {SDLK_LSHIFT, VK_SHIFT, false},
              {SDLK_UNKNOWN, 0, false}};
  for (const Row& row : rows) {
    bool extended = !row.extended;
    EXPECT_EQ(platform::VirtualKeyFromSdl(row.key, &extended), row.virtualKey) << row.key;
    EXPECT_EQ(extended, row.extended) << row.key;
  }
}

}  // namespace
