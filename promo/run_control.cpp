#include "promo/run_control.h"

#include "main_form_names.h"
#include "promo/activity_log.h"
#include "promo/app_state.h"
#include "promo/login_watcher.h"
#include "promo/promotion_loop.h"
#include "services/random.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "win/kernel.h"

const char kStartCaption[] = "开 始 推 广";
const char kPauseCaption[] = "暂 停 推 广";

namespace {

// The city is fixed by the first start: the selected item, or one drawn at random.
void ChooseRegion(ui::ListBox& regions) {
  std::string item = regions.Item(regions.Selection());
  if (item.empty() && regions.Count() > 0) {
    services::ReseedRandom();
    item = regions.Item(services::RandomBetween(1, regions.Count()) - 1);
  }
  AppState.regionUrl = RegionAddress(item);
}

void StartRun(ui::Form& form) {
  auto& regions = form.Get<ui::ListBox>(main_form::kRegionList);
  if (AppState.regionUrl.empty()) ChooseRegion(regions);
  ActivityLog.append(":软件启动成功.....");
  form.Get<ui::Control>(main_form::kStartButton).SetCaption(kPauseCaption);
  regions.SetEnabled(false);
  form.GetTimer(main_form::kLoopTimer).SetPeriod(kLoopPeriodMs);
  AppState.paused = false;
  // A run goes on for hours: the machine must not fall asleep under it.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

void PauseRun(ui::Form& form) {
  ActivityLog.append(":软件已暂停.....");
  form.Get<ui::Control>(main_form::kStartButton).SetCaption(kStartCaption);
  form.GetTimer(main_form::kLoopTimer).SetPeriod(0);
  AppState.paused = true;
  SetThreadExecutionState(ES_CONTINUOUS);
}

}  // namespace

std::string RegionAddress(const std::string& item) {
  size_t dash = item.find('-');
  if (dash == std::string::npos) return {};
  // The second piece of the split: up to a further "-", which region items never hold.
  size_t end = item.find('-', dash + 1);
  return item.substr(dash + 1, end == std::string::npos ? std::string::npos : end - dash - 1);
}

void StartButtonClicked() {
  ui::Form& form = ui::MainForm();
  if (form.Get<ui::Control>(main_form::kStartButton).Caption() == kStartCaption) {
    StartRun(form);
  } else {
    PauseRun(form);
  }
}

void WirePromotionHandlers(ui::Form& form) {
  form.Get<ui::Control>(main_form::kStartButton).onClick = StartButtonClicked;
  form.GetTimer(main_form::kLoginTimer).onTick = LoginTimerTick;
  form.GetTimer(main_form::kLoopTimer).onTick = LoopTick;
}
