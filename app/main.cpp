// Program entry: the program-wide record, the clock, the engine module, the screen,
// the main window and its message loop, then the orderly end.
#include "app/main_window.h"
#include "app/product_name.h"
#include "app/startup.h"
#include "app/unattended_run.h"
#include "platform/clock.h"
#include "platform/modules.h"
#include "platform/screen.h"
#include "promo/app_state.h"
#include "promo/settings.h"
#include "services/diagnostics.h"
#include "services/process_end.h"
#include "services/processes.h"
#include "services/records.h"
#include "ui/form.h"
#include "ui/message_loop.h"
#include "win/user.h"

namespace {

constexpr UINT_PTR kRunTimeTimer = 0x52554E;  // "RUN"; apart from the form's own timers

// PROMO_RUN_SECONDS: the run time is over; the last picture is kept if asked for and
// the window closes the orderly way, so the end routine runs as after a user's close.
void CALLBACK RunTimeOver(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  std::string screenshot = settings::ScreenshotPath();
  if (!screenshot.empty() && !platform::SaveScreenshot(screenshot))
    services::DiagnosticOutput("PROMO_SCREENSHOT: the picture could not be written");
  if (ui::HasMainForm()) ui::MainForm().Close();
}

// The run time is given in real seconds; the timer counts program time.
void ArmRunTime(const ui::Form& form) {
  double seconds = settings::RunSeconds();
  if (seconds <= 0) return;
  double scale = platform::GetClockMode() == platform::ClockMode::Scaled ? platform::GetClockScale() : 1.0;
  double programMs = seconds * 1000.0 / scale;
  if (programMs > 0x7fffffff) programMs = 0x7fffffff;
  SetTimer(form.Handle(), kRunTimeTimer, platform::SystemWaitMs(static_cast<uint64_t>(programMs)), RunTimeOver);
}

}  // namespace

int main() {
  // Before anything else, and before any thread or child exists: the password leaves
  // the environment, no core file can show it, and the end signals clean up.
  settings::TakeConfigPassword();
  services::DisableCoreDumps();
  services::CatchEndSignals();
  // From here on every progress-log line and diagnostic line is kept in the user's
  // log folder too.
  std::string logFolder = services::UserLogFolder(ProductOfExecutable());
  if (logFolder.empty()) services::DiagnosticOutput("no user folder for the log files is known: no records are kept");
  services::KeepRecordsIn(logFolder);
  // The installer and the uninstaller wait for this copy to end before they touch
  // its files.
  services::MarkProgramRunning(ProductOfExecutable());
  InitAppState();
  services::RegisterEndRoutine(ReleaseAppState);
  double scale = settings::TimeScale();
  if (scale == 1.0)
    platform::SetClockMode(platform::ClockMode::Real);
  else
    platform::SetClockMode(platform::ClockMode::Scaled, scale);
  platform::SetEngineModule(settings::Engine());
  platform::UseScreen();
  std::unique_ptr<ui::Form> form = BuildMainWindow([](ui::Form&) { MainWindowCreated(); });
  // The configuration has been read during start-up: the password is needed no more.
  settings::WipeConfigPassword();
  // A log-off or shutdown ends the program as a close does: browser and profile go.
  form->onSessionEnd = [] {
    services::DiagnosticOutput("the session ends: the program ends in order");
    services::EndProgram(0);
  };
  ArmRunTime(*form);
  StartUnattendedRun(*form);
  ui::RunMessageLoop(*form);
  services::EndProgram(0);
}
