#include "promo/link_harvest.h"

#include <string>

#include "browser/message_pump.h"
#include "browser/wke_browser.h"
#include "main_form_names.h"
#include "promo/app_state.h"
#include "promo/site_address.h"
#include "services/diagnostics.h"
#include "ui/form.h"
#include "ui/list_box.h"

namespace {

constexpr int kPageLoadWaitMs = 5000;
constexpr int kPerLinkWaitMs = 10;
constexpr char kPostMarker[] = "/shuo/detail/";

}  // namespace

void HarvestLinks() {
  if (AppState.paused || AppState.browser == nullptr) return;
  WkeBrowser& browser = *AppState.browser;
  AppState.cursor += 1;
  // The base address ends in "/", so the page address holds "//p<n>/"; the site takes it.
  browser.LoadURL(AppState.regionUrl + "/p" + std::to_string(AppState.cursor) + "/");
  WaitWithMessages(kPageLoadWaitMs);

  int anchors = JsValueToInt(0, browser.RunJS("document.getElementsByTagName('a').length"));
  auto& queue = ui::MainForm().Get<ui::ListBox>(main_form::kLinkList);
  // Every stored link, each after a "*". A plain substring search in it is the
  // duplicate test, so a link lying inside an earlier stored one counts as seen.
  std::string seen;
  for (int k = 0; k < anchors; ++k) {
    std::string link = JsValueToText(
        0, browser.RunJS("document.getElementsByTagName('a').item(" + std::to_string(k) + ").href"));
    // Only the chosen site's own pages: a link planted in a page that came over plain
    // HTTP may name a local file, a script or another site.
    if (link.find(kPostMarker) == std::string::npos || !IsSiteAddress(link, AppState.regionUrl) ||
        seen.find(link) != std::string::npos)
      continue;
    seen += '*';
    seen += link;
    queue.Append(link);
    services::DiagnosticOutput(link);
    // Keeps the window responsive on long pages.
    WaitWithMessages(kPerLinkWaitMs);
  }
}
