#include "promo/login_watcher.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/message_pump.h"
#include "browser/wke_browser.h"
#include "main_form_names.h"
#include "promo/app_state.h"
#include "promo/main_form_arrangements.h"
#include "services/threads.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/message_box.h"
#include "ui/timer.h"
#include "ui/window_moves.h"
#include "win/user.h"

namespace {

constexpr int kWatchPeriodMs = 1000;
constexpr int kSlideStep = 10;
constexpr int kSlideEnd = 1000;
constexpr int kSlidePauseMs = 20;

struct Slide {
  std::vector<ui::WindowMove> compact;
  HWND host = nullptr;
};
std::mutex slideLock;  // guards preparedSlide
std::optional<Slide> preparedSlide;

}  // namespace

void LoginTimerTick() {
  ui::Timer& timer = ui::MainForm().GetTimer(main_form::kLoginTimer);
  timer.SetPeriod(0);
  if (AppState.browser == nullptr) {
    // Nothing to read yet: keep watching rather than take an empty address for a login.
    timer.SetPeriod(kWatchPeriodMs);
    return;
  }
  std::string address = JsValueToText(0, AppState.browser->RunJS("window.location.href"));
  // Case-sensitive on purpose: "ogin" matches "Login" and "login", not "LOGIN".
  if (address.find("ogin") != std::string::npos) {
    timer.SetPeriod(kWatchPeriodMs);
    return;
  }
  AppState.loggedIn = true;
  ui::MessageBox("登陆成功！", 0, "提示：");
  PreparePostLoginSlide();
  services::StartThread(PostLoginThread);
  // The period stays 0: the watcher is done for the life of the process.
}

void PreparePostLoginSlide() {
  if (!ui::HasMainForm()) return;
  Slide slide{ui::MainForm().ArrangementMoves(kCompactArrangement), ui::MainForm().Get<ui::Control>(main_form::kHostList).Handle()};
  std::lock_guard<std::mutex> hold(slideLock);
  preparedSlide = std::move(slide);
}

// Works on window handles only, so that the window's end during the slide (the user
// closes it) ends the slide instead of touching controls that are gone.
void PostLoginThread() {
  Slide slide;
  {
    std::unique_lock<std::mutex> hold(slideLock);
    if (!preparedSlide) {
      hold.unlock();
      PreparePostLoginSlide();  // called directly, on the user-interface thread
      hold.lock();
    }
    if (!preparedSlide) return;
    slide = std::move(*preparedSlide);
    preparedSlide.reset();
  }
  ui::ApplyWindowMoves(slide.compact);
  RECT place;
  while (ui::WindowPlace(slide.host, true, place)) {
    ui::ApplyWindowMoves({{slide.host, true, ui::Dimension::Left, place.left + kSlideStep}});
    WaitWithMessages(kSlidePauseMs);
    if (!ui::WindowPlace(slide.host, true, place) || place.left >= kSlideEnd) break;
  }
}
