#include "promo/app_state.h"

#include "browser/wke_browser.h"
#include "win/kernel.h"

AppStateRecord AppState;

void InitAppState() {
  if (!AppState.browser) AppState.browser = new WkeBrowser();
  AppState.processList.clear();
}

// Safe to reach twice: the browser object is taken out of the record before it is
// destroyed, so a second call finds none.
void ReleaseAppState() {
  // The run's request that the machine stay awake ends with it.
  SetThreadExecutionState(ES_CONTINUOUS);
  WkeBrowser* browser = AppState.browser;
  AppState.browser = nullptr;
  delete browser;
  for (std::string* text : {&AppState.homepageUrl, &AppState.regionUrl, &AppState.supportQq, &AppState.localVersion,
                            &AppState.productName, &AppState.versionPath, &AppState.remoteVersion,
                            &AppState.currentLink}) {
    text->clear();
    text->shrink_to_fit();
  }
  AppState.processList.clear();
  AppState.processList.shrink_to_fit();
}
