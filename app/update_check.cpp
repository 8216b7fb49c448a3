#include "app/update_check.h"

#include "app/startup_message_box.h"
#include "promo/app_state.h"
#include "services/http_fetch.h"
#include "services/process_end.h"
#include "services/web_browser.h"

void CheckForUpdate() {
  auto body = services::HttpFetch(AppState.homepageUrl + AppState.versionPath);
  std::string text = body ? std::string(body->begin(), body->end()) : std::string();
  AppState.remoteVersion = text.substr(0, text.find('\0'));
  if (AppState.remoteVersion.empty()) return;
  if (AppState.remoteVersion == AppState.localVersion) return;
  StartupMessageBox("发现新版本！请点击确定按钮进入新版本下载页面！", 0, "更新提示");
  // The download page is the website's base address, not the version file.
  services::OpenInDefaultBrowser(AppState.homepageUrl);
  services::EndProgram(0);
}
