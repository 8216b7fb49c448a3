// The main window built on the headless screen, before the login, and the helpers of
// its tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/main_window.h"
#include "platform/screen.h"
#include "promo/app_state.h"
#include "testing/clicks.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/message_loop.h"
#include "win/windows.h"

namespace main_window_test {

// PixelsOf takes the composed frame's origin to be at this screen point when mapping screen
// coordinates into the frame.
constexpr int kWindowLeft = 50;
constexpr int kWindowTop = 50;

inline void Pump() { ui::ProcessPendingMessages(); }

using platform::testing::CentreOf;
using platform::testing::Click;

// The composed frame's pixels of a control's screen rectangle, row by row.
inline std::vector<uint32_t> PixelsOf(const ui::Control& control) {
  // Reads the control's window rectangle out of the frame row by row; points outside the frame
  // read as 0, so they never match a picture's opaque pixels.
  platform::Frame frame = platform::UseScreen("headless").Compose();
  RECT rect{};
  GetWindowRect(control.Handle(), &rect);
  std::vector<uint32_t> pixels;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      int fx = x - kWindowLeft, fy = y - kWindowTop;
      pixels.push_back(fx >= 0 && fy >= 0 && fx < frame.width && fy < frame.height
                           ? frame.pixels[static_cast<size_t>(fy) * frame.width + fx]
                           : 0);
    }
  return pixels;
}

// Sets alpha to 255 on every pixel, so a picture compares equal with the opaque pixels of the
// frame.
inline std::vector<uint32_t> OpaquePixels(const ui::Picture& picture) {
  std::vector<uint32_t> pixels;
  for (uint32_t p : picture.pixels) pixels.push_back(p | 0xFF000000u);
  return pixels;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Builds the window logged out on the headless screen and pumps so queued messages run before
  // each test.
  void SetUp() override {
    platform::UseScreen("headless");
    AppState.loggedIn = false;
    form = BuildMainWindow(nullptr);
    ASSERT_NE(form, nullptr);
    Pump();
  }
  // Parks the mouse first so no control stays under it, pumps after destroying the window so its
  // messages finish, and resets the login flag for the next test.
  void TearDown() override {
    platform::InjectMouseMove(0, 0);
    Pump();
    form.reset();
    Pump();
    AppState.loggedIn = false;
  }
  // The name must exist on the form, since Find's result is used without a check.
  ui::Control& Get(const char* name) { return *ui::MainForm().Find(name); }
  std::unique_ptr<ui::Form> form;
};

}  // namespace main_window_test
