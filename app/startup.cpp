#include "app/startup.h"

#include "app/browser_stop_message.h"
#include "app/configuration.h"
#include "app/instance_guard.h"
#include "app/main_window.h"
#include "app/startup_message_box.h"
#include "app/update_check.h"
#include "browser/engine_setup.h"
#include "browser/message_pump.h"
#include "browser/wke_browser.h"
#include "promo/activity_log.h"
#include "promo/app_state.h"
#include "promo/main_form_names.h"
#include "promo/settings.h"
#include "services/diagnostics.h"
#include "services/process_end.h"
#include "services/system_version.h"
#include "ui/control.h"
#include "ui/form.h"

namespace {

HWND HandleOf(const ui::Form& form, const char* name) {
  ui::Control* control = form.Find(name);
  return control ? control->Handle() : nullptr;
}

void SetCaptionOf(const ui::Form& form, const char* name, const std::string& caption) {
  if (ui::Control* control = form.Find(name)) control->SetCaption(caption);
}

}  // namespace

// The order is what the rest of the program relies on: the login page is loading
// before anything else happens, and the login timer is armed last, so no timer of
// the program fires while start-up runs.
void MainWindowCreated() {
  ui::Form& form = ui::MainForm();
  AppState.localVersion = "1";
  AppState.paused = true;
  // Windows 7, 8 and 8.1 run no current Edge or Chrome: the person reads why the
  // browser area stays empty.
  if (!services::BrowsersRunOnThisSystem()) {
    ActivityLog.append(":本程序只支持 Windows 10 和 Windows 11，这台电脑的 Windows 版本太旧，浏览器无法运行.....");
    services::DiagnosticOutput("this Windows is older than Windows 10: current Edge and Chrome do not run on it");
  }
  InitializeEngine();
  // The browser layer keeps the hook handle itself; the program-wide record a copy.
  AppState.messageHook = MessageHookHandle();
  // A view that cannot be made is said in the progress log, since the empty browser
  // area alone does not say why. When the engine reported the cause (no browser found,
  // or one that did not answer) the person is told it and what to do, and the program
  // ends in order; otherwise start-up goes on without a view, which loads nothing.
  if (!AppState.browser->Create(HandleOf(form, main_form::kHostList), kRendererDirect2D)) {
    ActivityLog.append(":浏览器组件启动失败，无法打开网页.....");
    services::DiagnosticOutput("the browser view could not be created: the engine module did not start");
    services::StopCause cause = services::ReportedStopCause();
    if (cause != services::StopCause::None) {
      StartupMessageBox(BrowserStopMessage(cause, services::ReportedStopDetail()), 0, "提示");
      services::EndProgram(1);
    }
  }
  AppState.browser->LoadURL("http://www." + settings::SiteDomain() + "/User/Login");
  ReadConfiguration();
  CheckForUpdate();
  SetCaptionOf(form, main_form::kLogoLabel, AppState.productName);
  form.SetCaption(AppState.productName);
  GuardSingleInstance();
  form.GetTimer(main_form::kLoginTimer).SetPeriod(1000);
}
