#include "promo/login_watcher.h"

#include <string>

#include "app/app_state.h"
#include "app/main_window.h"
#include "browser/message_pump.h"
#include "browser/wke_browser.h"
#include "services/services.h"
#include "ui/ui.h"

namespace {

constexpr int kWatchPeriodMs = 1000;
constexpr int kSlideStep = 10;
constexpr int kSlideEnd = 1000;
constexpr int kSlidePauseMs = 20;

}  // namespace

void LoginTimerTick() {
  ui::Timer& timer = MainForm().GetTimer("登陆时钟");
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
  services::StartThread(PostLoginThread);
  // The period stays 0: the watcher is done for the life of the process.
}

void PostLoginThread() {
  CompactLayout();
  ui::Control& host = MainForm().Get<ui::Control>("列表框");
  do {
    host.SetLeft(host.Left() + kSlideStep);
    WaitWithMessages(kSlidePauseMs);
  } while (host.Left() < kSlideEnd);
}
