// The program-wide record: made once, released once.
#include <gtest/gtest.h>

#include "promo/app_state.h"
#include "browser/wke_browser.h"

namespace {

TEST(AppState, InitMakesTheBrowserAndReleaseFreesEverythingOnce) {
  InitAppState();
  ASSERT_NE(AppState.browser, nullptr);
  WkeBrowser* browser = AppState.browser.get();
  InitAppState();  // a second call keeps the one browser object
  EXPECT_EQ(AppState.browser.get(), browser);
  EXPECT_EQ(AppState.browser->GetWebView(), nullptr);
  EXPECT_TRUE(AppState.processList.empty());

  AppState.productName = "P";
  AppState.homepageUrl = "http://v.example/";
  AppState.remoteVersion = "2";
  AppState.processList.push_back({42, "P.exe"});
  ReleaseAppState();
  EXPECT_EQ(AppState.browser, nullptr);
  EXPECT_TRUE(AppState.productName.empty());
  EXPECT_TRUE(AppState.homepageUrl.empty());
  EXPECT_TRUE(AppState.remoteVersion.empty());
  EXPECT_TRUE(AppState.processList.empty());
  ReleaseAppState();  // nothing left to free: no second destruction
  EXPECT_EQ(AppState.browser, nullptr);
}

}  // namespace
