#include "promo/promotion_loop.h"

#include <string>

#include "browser/message_pump.h"
#include "browser/wke_browser.h"
#include "main_form_names.h"
#include "promo/activity_log.h"
#include "promo/app_state.h"
#include "promo/link_harvest.h"
#include "promo/site_address.h"
#include "services/diagnostics.h"
#include "services/random.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "ui/timer.h"

namespace {

constexpr int kBeforeLoadWaitMs = 500;
constexpr int kPostLoadWaitMs = 10000;
constexpr int kBeforeReadWaitMs = 100;
constexpr int kAfterBumpWaitMs = 1000;
constexpr int kAfterNextPageWaitMs = 5000;

constexpr char kThankedMarker[] = "title=\"感谢";
constexpr char kBumpTitle[] = "顶";
constexpr char kNextPageMarker[] = "<em>下一页<";

constexpr char kWholePageScript[] = "document.getElementsByTagName('html')[0].outerHTML";
constexpr char kAnchorCountScript[] = "document.getElementsByTagName('a').length";
constexpr char kSilenceAlertsScript[] = "window.alert=function(str){return;}";

// True while a tick runs. A start pressed inside one of the tick's waits re-arms the
// timer, whose tick then comes inside that wait; it must not pick, delete or bump
// while the outer tick holds AppState.cursor and the page.
bool tickRunning = false;

std::string AnchorScript(int k, const char* property) {
  return "document.getElementsByTagName('a').item(" + std::to_string(k) + ")." + property;
}

std::string ClickScript(int k) {
  return "var d = document.getElementsByTagName('a').item(" + std::to_string(k) +
         ");var evt = document.createEvent('Event');evt.initEvent('click',true,true);d.dispatchEvent(evt);";
}

void VisitOneLink(WkeBrowser& browser, ui::ListBox& queue) {
  services::ReseedRandom();
  AppState.cursor = services::RandomBetween(1, queue.Count());
  AppState.currentLink = queue.Item(AppState.cursor - 1);
  if (!IsSiteAddress(AppState.currentLink, AppState.regionUrl)) {
    // Not a page of the chosen site: it leaves the queue unloaded.
    queue.DeleteAt(AppState.cursor - 1);
    services::DiagnosticOutput("not loaded (not a page of the chosen site): " + AppState.currentLink);
    return;
  }
  ActivityLog.append(":开始对ID " + std::to_string(AppState.cursor) + " 进行推广操作....");
  WaitWithMessages(kBeforeLoadWaitMs);
  browser.LoadURL(AppState.currentLink);
  WaitWithMessages(kPostLoadWaitMs);
  // The link leaves the queue whatever became of the page.
  queue.DeleteAt(AppState.cursor - 1);
  WaitWithMessages(kBeforeReadWaitMs);
  std::string html = JsValueToText(0, browser.RunJS(kWholePageScript));
  if (html.find(kThankedMarker) == std::string::npos) BumpPage();
}

// One page of BumpPage: answers whether a next page was clicked.
bool BumpOnePage(WkeBrowser& browser) {
  int anchors = JsValueToInt(0, browser.RunJS(kAnchorCountScript));
  for (int k = 0; k < anchors; ++k) {
    if (JsValueToText(0, browser.RunJS(AnchorScript(k, "title"))) != kBumpTitle) continue;
    ActivityLog.append(":操作成功，准备进入下一个操作.....");
    browser.RunJS(ClickScript(k));
    WaitWithMessages(kAfterBumpWaitMs);
    browser.RunJS(kSilenceAlertsScript);
  }
  for (int k = 0; k < anchors; ++k) {
    if (JsValueToText(0, browser.RunJS(AnchorScript(k, "outerHTML"))).find(kNextPageMarker) == std::string::npos)
      continue;
    browser.RunJS(ClickScript(k));
    ActivityLog.append(":准备进入下一个层次.....");
    WaitWithMessages(kAfterNextPageWaitMs);
    return true;
  }
  return false;
}

}  // namespace

void BumpPage() {
  if (AppState.browser == nullptr) return;
  // A loop rather than a call per next page: a chain of any length, even one that
  // leads back to itself, cannot exhaust the stack; the pause still ends it.
  bool nextPage = true;
  while (nextPage) {
    if (AppState.paused) return;
    nextPage = BumpOnePage(*AppState.browser);
  }
}

void LoopTick() {
  ui::Form& form = ui::MainForm();
  ui::Timer& timer = form.GetTimer(main_form::kLoopTimer);
  timer.SetPeriod(0);
  // Re-entered from a wait of the running tick: that tick re-arms the timer at its end.
  if (tickRunning) return;
  if (AppState.paused || AppState.browser == nullptr) return;
  tickRunning = true;

  auto& log = form.Get<ui::ListBox>(main_form::kLogList);
  log.SetVisible(true);
  ActivityLog.append(":软件已经进入循环第一阶段.....");
  auto& queue = form.Get<ui::ListBox>(main_form::kLinkList);
  if (queue.Count() == 0) {
    ActivityLog.append(":正在抓取相关数据链接.....");
    HarvestLinks();
  } else {
    VisitOneLink(*AppState.browser, queue);
  }

  // Also after a pause during the tick: the next tick finds the pause and stops.
  timer.SetPeriod(kLoopPeriodMs);
  tickRunning = false;
}
