#include "promo/app_state.h"

#include "browser/wke_browser.h"
#include "win/kernel.h"

AppStateRecord& AppState = *new AppStateRecord;

void InitAppState() {
  if (!AppState.browser) AppState.browser = std::make_unique<WkeBrowser>();
  AppState.processList.clear();
}

// Safe to reach twice: the browser object is taken out of the record before it is
// destroyed, so a second call finds none.
void ReleaseAppState() {
  // The run's request that the machine stay awake ends with it.
  SetThreadExecutionState(ES_CONTINUOUS);
  std::unique_ptr<WkeBrowser> browser = std::move(AppState.browser);
  browser.reset();
  for (std::string* text : {&AppState.homepageUrl, &AppState.regionUrl, &AppState.supportQq, &AppState.localVersion,
                            &AppState.productName, &AppState.versionPath, &AppState.remoteVersion,
                            &AppState.currentLink}) {
    text->clear();
    text->shrink_to_fit();
  }
  AppState.processList.clear();
  AppState.processList.shrink_to_fit();
}
