// The scripted engine as the promotion engine meets it through the browser: a page of
// six anchors read with the program's own script shapes, clicks, next pages, loads
// that fail or are refused, and the order of a load's notifications.
#include "message_pump.h"
#include "test_support.h"
#include "wke_browser.h"

namespace {

using browser_test::BrowserTest;
using browser_test::U8;

// Six anchors: relative, root-relative, absolute, query, fragment and no href.
constexpr char8_t kListing[] =
    u8"<!DOCTYPE html><html><head><title>列表</title></head><body>"
    u8"<a href=\"detail/1\" title=\"顶\">one</a>"
    u8"<a href='/shuo/detail/22'>two</a>"
    u8"<A HREF=\"http://other.test/x?y=1&amp;z=2\" title=\"顶 \">three</A>"
    u8"<a href=\"?page=2\" class=\"n\"><em>下一页</em></a>"
    u8"<a href=\"#top\">four</a>"
    u8"<a name=\"bare\" title=\"感谢\">five</a>"
    u8"</body></html>";

class ScriptedEngineTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    host = MakeHostWindow();
    ASSERT_TRUE(browser.Create(host, kRendererGdi));
  }
  void TearDown() override {
    browser.Destroy();
    BrowserTest::TearDown();
  }
  std::string Text(const std::string& script) { return JsValueToText(nullptr, browser.RunJS(script)); }
  int Int(const std::string& script) { return JsValueToInt(nullptr, browser.RunJS(script)); }
  std::string Anchor(int k, const std::string& property) {
    return Text("document.getElementsByTagName('a').item(" + std::to_string(k) + ")." + property);
  }
  std::string ClickScript(int k) {
    return "var d = document.getElementsByTagName('a').item(" + std::to_string(k) +
           ");var evt = document.createEvent('Event');evt.initEvent('click',true,true);d.dispatchEvent(evt);";
  }

  HWND host = nullptr;
  WkeBrowser browser;
};

TEST_F(ScriptedEngineTest, AnchorsOfAListingPage) {
  const std::string url = "http://city.test/bbs//p1/";
  control.ScriptedSetPage(url.c_str(), U8(kListing));
  EXPECT_EQ(Text("window.location.href"), "about:blank");
  browser.LoadURL(url);
  EXPECT_EQ(Text("window.location.href"), "about:blank");  // the load runs on the next dispatch
  WaitWithMessages(0);
  EXPECT_EQ(Text("window.location.href"), url);
  ASSERT_EQ(Int("document.getElementsByTagName('a').length"), 6);
  const char* hrefs[] = {"http://city.test/bbs//p1/detail/1", "http://city.test/shuo/detail/22",
                         "http://other.test/x?y=1&z=2",       "http://city.test/bbs//p1/?page=2",
                         "http://city.test/bbs//p1/#top",     ""};
  const char* titles[] = {"顶", "", "顶 ", "", "", "感谢"};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Anchor(k, "href"), hrefs[k]);
    EXPECT_EQ(Anchor(k, "title"), titles[k]);
  }
  EXPECT_EQ(Anchor(3, "outerHTML"), "<a href=\"?page=2\" class=\"n\"><em>下一页</em></a>");
  EXPECT_EQ(Anchor(6, "href"), "undefined");  // past the last anchor
  std::string page = Text("document.getElementsByTagName('html')[0].outerHTML");
  EXPECT_EQ(page.rfind("<html><head><title>列表</title>", 0), 0u);
  EXPECT_NE(page.find("title=\"感谢\""), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 7), "</html>");
}

TEST_F(ScriptedEngineTest, ClicksAreRecordedAndOnlyNextPagesFollowed) {
  control.ScriptedSetPage("http://city.test/post/1", U8(kListing));
  control.ScriptedSetPage("http://city.test/post/1?page=2", U8(u8"<title>第二页</title><a title=\"顶\">b</a>"));
  browser.LoadURL("http://city.test/post/1");
  WaitWithMessages(0);
  browser.RunJS(ClickScript(0));
  WaitWithMessages(0);
  EXPECT_EQ(Text("window.location.href"), "http://city.test/post/1");
  browser.RunJS(ClickScript(3));
  WaitWithMessages(0);
  EXPECT_EQ(Text("window.location.href"), "http://city.test/post/1?page=2");
  EXPECT_EQ(browser.GetTitle(), "第二页");
  EXPECT_EQ(control.Clicks(), (std::vector<std::string>{
                                  U8(u8"http://city.test/post/1|0|顶|http://city.test/post/detail/1"),
                                  "http://city.test/post/1|3||http://city.test/post/1?page=2"}));
  control.ScriptedClearClicks();
  EXPECT_TRUE(control.Clicks().empty());
}

TEST_F(ScriptedEngineTest, AlertScriptSilencesThePage) {
  EXPECT_EQ(Text("window.alert=function(str){return;}"), "function(str){return;}");
  EXPECT_EQ(Text("document.body.style.overflow='hidden'"), "hidden");
  EXPECT_EQ(Text("document.body.style.overflow"), "hidden");
}

std::vector<std::string> notifications;
void Title(const char* title) { notifications.push_back(std::string("title ") + title); }
void Url(const char* url) { notifications.push_back(std::string("url ") + url); }
void Alert(const char* text) { notifications.push_back(std::string("alert ") + text); }
void Ready(const char* url, int32_t, int32_t) { notifications.push_back(std::string("ready ") + url); }
void Finish(const char* url, int32_t result, const char*) {
  notifications.push_back("finish " + std::string(url) + " " + std::to_string(result));
}
bool RefuseSecret(int32_t, const char* url) {
  notifications.push_back(std::string("navigate ") + url);
  return std::string(url).find("secret") == std::string::npos;
}

TEST_F(ScriptedEngineTest, NotificationsOfLoadsInOrder) {
  notifications.clear();
  browser.OnTitleChanged(Title);
  browser.OnURLChanged(Url);
  browser.OnAlertBox(Alert);
  browser.OnDocumentReady(Ready);
  browser.OnLoadingFinish(Finish);
  browser.OnNavigation(RefuseSecret);
  control.ScriptedSetPage("http://a.test/ok", U8(u8"<title>好</title><script>alert('欢迎');</script>"));
  control.ScriptedSetPage("http://a.test/secret", "<title>no</title>");
  control.ScriptedSetPage("http://a.test/broken", "<title>broken</title>");
  control.ScriptedSetLoadFailure("http://a.test/broken", 1);

  browser.LoadURL("http://a.test/ok");
  WaitWithMessages(0);
  browser.LoadURL("http://a.test/secret");
  WaitWithMessages(0);
  EXPECT_EQ(Text("window.location.href"), "http://a.test/ok");  // refused
  browser.LoadURL("http://a.test/broken");
  WaitWithMessages(0);
  EXPECT_TRUE(browser.IsLoadingFailed());
  EXPECT_TRUE(platform::testing::SameSequence(
      notifications, {"navigate http://a.test/ok", "url http://a.test/ok", "title 好", "ready http://a.test/ok",
                      "alert 欢迎", "finish http://a.test/ok 0", "navigate http://a.test/secret",
                      "navigate http://a.test/broken", "url http://a.test/broken", "finish http://a.test/broken 1"}));
}

// A long run loads thousands of pages into one view: its history keeps the last 50.
TEST_F(ScriptedEngineTest, HistoryKeepsTheLastFiftyEntries) {
  for (int i = 1; i <= 60; ++i) {
    std::string url = "http://a.test/" + std::to_string(i);
    control.ScriptedSetPage(url.c_str(), ("<title>p" + std::to_string(i) + "</title>").c_str());
    browser.LoadURL(url);
    WaitWithMessages(0);
  }
  int backs = 0;
  while (browser.CanGoBack() && backs < 100) {
    ASSERT_TRUE(browser.GoBack());
    WaitWithMessages(0);
    ++backs;
  }
  EXPECT_EQ(backs, 49);
  EXPECT_EQ(browser.GetTitle(), "p11");
}

}  // namespace
