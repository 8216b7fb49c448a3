// Notifications reach their handlers on the view's owner thread, inside its message
// dispatching; answers from handlers decide dialogs and navigations.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "win/kernel.h"

namespace {

// One notification as a handler saw it: its kind, its text narrowed, whether it ran on the thread
// that ran SetUp, and whether it arrived inside message dispatching.
struct Recorded {
  std::string kind;
  std::string text;
  bool onOwnerThread;
  bool insideDispatch;
};

// These are globals because the handlers are plain callbacks; SetUp clears them and sets
// ownerThread for each test.
std::vector<Recorded> recorded;
DWORD ownerThread;
std::vector<std::pair<int, std::string>> navigations;

// The thread is compared at the moment of the call, against the thread that ran SetUp.
void Record(const char* kind, wkeString text, bool insideDispatch) {
  recorded.push_back({kind, Narrow(EngineFixture::wke.wkeGetStringW(text)), GetCurrentThreadId() == ownerThread,
                      insideDispatch});
}

// The int behind param counts calls, so a test can pump until a count is reached.
void WKE_CALL OnTitle(wkeWebView, void* param, wkeString title) {
  Record("title", title, DispatchDepth() > 0);
  *static_cast<int*>(param) += 1;
}

void WKE_CALL OnUrl(wkeWebView, void* param, wkeString url) {
  Record("url", url, DispatchDepth() > 0);
  *static_cast<int*>(param) += 1;
}

// Records every navigation the view asks about and refuses any address containing "/blocked".
bool WKE_CALL OnNavigation(wkeWebView, void*, int type, wkeString url) {
  std::string address = Narrow(EngineFixture::wke.wkeGetStringW(url));
  navigations.emplace_back(type, address);
  return address.find("/blocked") == std::string::npos;
}

// Passes false for insideDispatch without reading DispatchDepth.
void WKE_CALL OnAlert(wkeWebView, void* param, wkeString message) {
  Record("alert", message, false);
  *static_cast<int*>(param) += 1;
}

// Agrees only to the exact message "yes?", so "no?" is answered false.
bool WKE_CALL OnConfirm(wkeWebView, void*, wkeString message) {
  return Narrow(EngineFixture::wke.wkeGetStringW(message)) == "yes?";
}

// Writes "答" followed by the default text into reply, so a default of "abc" gives "答abc".
bool WKE_CALL OnPrompt(wkeWebView, void*, wkeString message, wkeString defaultText, wkeString reply) {
  std::u16string answer = u"答" + Widen(Narrow(EngineFixture::wke.wkeGetStringW(defaultText)));
  EngineFixture::wke.wkeSetStringW(reply, answer.c_str(), answer.size());
  return true;
}

// param is the test's vector of (url, result) pairs, appended in the order loads finish.
void WKE_CALL OnLoadingFinish(wkeWebView, void* param, wkeString url, int result, wkeString) {
  static_cast<std::vector<std::pair<std::string, int>>*>(param)->emplace_back(
      Narrow(EngineFixture::wke.wkeGetStringW(url)), result);
}

class NotificationTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The thread running the test body is the owner thread every handler is checked against.
    ownerThread = GetCurrentThreadId();
    recorded.clear();
    navigations.clear();
  }
  // Every handler is cleared so that later tests on the view never call into counters or vectors
  // local to a finished test.
  void TearDown() override {
    wke.wkeOnTitleChanged(view, nullptr, nullptr);
    wke.wkeOnURLChanged(view, nullptr, nullptr);
    wke.wkeOnNavigation(view, nullptr, nullptr);
    wke.wkeOnAlertBox(view, nullptr, nullptr);
    wke.wkeOnConfirmBox(view, nullptr, nullptr);
    wke.wkeOnPromptBox(view, nullptr, nullptr);
    wke.wkeOnLoadingFinish(view, nullptr, nullptr);
  }
};

TEST_F(NotificationTest, TitleAndUrlArriveOnTheOwnerThreadInsideDispatching) {
  server->Route("/titled", "<!DOCTYPE html><title>第一</title><p>x</p>");
  int titles = 0, urls = 0;
  wke.wkeOnTitleChanged(view, OnTitle, &titles);
  wke.wkeOnURLChanged(view, OnUrl, &urls);
  std::string url = server->Url("/titled");
  ASSERT_TRUE(LoadAndWait(url));
  auto kinds = [&] {
    std::string all;
    for (const auto& r : recorded) all += r.kind + ":" + r.text + "\n";
    return all;
  };
  // On a timeout, the message lists every kind and text recorded so far.
  ASSERT_TRUE(PumpUntil([&] { return titles > 0 && urls > 0; }, 10000)) << kinds();
  RunText("document.title = 'second title'");
  ASSERT_TRUE(PumpUntil([&] { return titles > 1; }, 10000)) << kinds();
  std::vector<std::string> seen;
  for (const auto& r : recorded) {
    EXPECT_TRUE(r.onOwnerThread) << r.kind;
    EXPECT_TRUE(r.insideDispatch) << r.kind;
    seen.push_back(r.kind + ":" + r.text);
  }
  auto has = [&](const std::string& entry) { return std::find(seen.begin(), seen.end(), entry) != seen.end(); };
  EXPECT_TRUE(has("url:" + url)) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("title:第一")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("title:second title")) << ::testing::PrintToString(seen);
  EXPECT_EQ(Narrow(wke.wkeGetTitleW(view)), "second title");
}

// Links are clicked by dispatching a synthetic click event on the anchor at the given index.
TEST_F(NotificationTest, RefusedNavigationDoesNotHappen) {
  server->Route("/start", "<!DOCTYPE html><a href='/blocked'>b</a><a href='/allowed'>a</a>");
  server->Route("/blocked", "<!DOCTYPE html><title>blocked</title>");
  server->Route("/allowed", "<!DOCTYPE html><title>allowed</title>");
  std::vector<std::pair<std::string, int>> finished;
  wke.wkeOnNavigation(view, OnNavigation, nullptr);
  wke.wkeOnLoadingFinish(view, OnLoadingFinish, &finished);
  ASSERT_TRUE(LoadAndWait(server->Url("/start")));
  const char kClick[] = "var d = document.getElementsByTagName('a').item(%d);var evt = document.createEvent('Event');"
                        "evt.initEvent('click',true,true);d.dispatchEvent(evt);";
  char script[256];
  snprintf(script, sizeof script, kClick, 0);
  RunText(script);
  // Waits until the view has asked about /blocked, then pumps another 800 ms so that a refused
  // navigation would have time to happen if it were going to.
  PumpUntil([&] { return navigations.size() >= 2; }, 5000);
  PumpUntil([] { return false; }, 800);
  EXPECT_EQ(RunText("window.location.href"), server->Url("/start"));
  // The server must never have been asked for /blocked.
  for (const auto& request : server->Requests()) EXPECT_NE(request.path, "/blocked");
  snprintf(script, sizeof script, kClick, 1);
  RunText(script);
  EXPECT_TRUE(WaitForUrl(server->Url("/allowed")));
  std::vector<std::pair<int, std::string>> expected = {{WKE_NAVIGATION_TYPE_OTHER, server->Url("/start")},
                                                       {WKE_NAVIGATION_TYPE_OTHER, server->Url("/blocked")},
                                                       {WKE_NAVIGATION_TYPE_OTHER, server->Url("/allowed")}};
  EXPECT_EQ(navigations, expected);
  // Expects the first finished load to be /start and the last /allowed, both succeeded.
  ASSERT_TRUE(PumpUntil([&] { return finished.size() >= 2; }, 5000));
  EXPECT_EQ(finished.front(), std::make_pair(server->Url("/start"), WKE_LOADING_SUCCEEDED));
  EXPECT_EQ(finished.back(), std::make_pair(server->Url("/allowed"), WKE_LOADING_SUCCEEDED));
}

// RunText gets "after" back, so each dialog handler answered while the script waited for it.
TEST_F(NotificationTest, DialogHandlersAnswerWhileTheScriptWaits) {
  ASSERT_TRUE(LoadAndWait("about:blank"));
  int alerts = 0;
  wke.wkeOnAlertBox(view, OnAlert, &alerts);
  wke.wkeOnConfirmBox(view, OnConfirm, nullptr);
  wke.wkeOnPromptBox(view, OnPrompt, nullptr);
  EXPECT_EQ(RunText("alert('注意'); 'after'"), "after");
  ASSERT_EQ(alerts, 1);
  EXPECT_EQ(recorded[0].text, "注意");
  EXPECT_TRUE(recorded[0].onOwnerThread);
  EXPECT_EQ(RunText("String(confirm('yes?')) + String(confirm('no?'))"), "truefalse");
  EXPECT_EQ(RunText("prompt('name?', 'abc')"), "答abc");
}

}  // namespace
