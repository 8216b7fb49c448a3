#include "app/unattended_run.h"

#include "platform/clock.h"
#include "platform/screen.h"
#include "promo/app_state.h"
#include "promo/main_form_names.h"
#include "promo/settings.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "win/user.h"

namespace {

constexpr int kPollMs = 500;
constexpr UINT_PTR kStartDriverTimer = 0x535452;  // "STR"; apart from the form's own timers
constexpr UINT_PTR kPauseDriverTimer = 0x505355;  // "PSU"
// The slide ends with the host's left edge at 1000 or beyond (see the login watcher).
constexpr int kHostSlidAwayLeft = 1000;

ui::Form* drivenForm = nullptr;

void ClickAtCentre(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return;
  const int x = (rect.left + rect.right) / 2;
  const int y = (rect.top + rect.bottom) / 2;
  platform::InjectMouseMove(x, y);
  platform::InjectMouseButton(platform::MouseButton::Left, true, x, y);
  platform::InjectMouseButton(platform::MouseButton::Left, false, x, y);
}

// The pause press: the start button clicked again, as a user would.
void CALLBACK PressPause(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  if (drivenForm != nullptr) ClickAtCentre(drivenForm->Get<ui::Control>(main_form::kStartButton).Handle());
}

// The pause is given in real seconds; the timer counts program time.
void ArmPause(HWND window) {
  double seconds = settings::PauseAfterSeconds();
  if (seconds <= 0) return;
  double scale = platform::GetClockMode() == platform::ClockMode::Scaled ? platform::GetClockScale() : 1.0;
  double programMs = seconds * 1000.0 / scale;
  if (programMs > 0x7fffffff) programMs = 0x7fffffff;
  SetTimer(window, kPauseDriverTimer, platform::SystemWaitMs(static_cast<uint64_t>(programMs)), PressPause);
}

// Waits for the login and the end of the slide, then picks the region and presses
// the start button as a user would.
void CALLBACK StartWhenLoggedIn(HWND window, UINT, UINT_PTR id, DWORD) {
  if (!AppState.loggedIn || drivenForm == nullptr) return;
  if (drivenForm->Get<ui::Control>(main_form::kHostList).Left() < kHostSlidAwayLeft) return;
  KillTimer(window, id);
  auto& regions = drivenForm->Get<ui::ListBox>(main_form::kRegionList);
  const int region = settings::Region();
  if (region >= 1 && region <= regions.Count()) regions.SetSelection(region - 1);
  ClickAtCentre(drivenForm->Get<ui::Control>(main_form::kStartButton).Handle());
  ArmPause(window);
}

}  // namespace

void StartUnattendedRun(ui::Form& form) {
  drivenForm = &form;
  if (settings::Unattended()) SetTimer(form.Handle(), kStartDriverTimer, kPollMs, StartWhenLoggedIn);
}
