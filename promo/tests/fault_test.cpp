// Pages that push the promotion engine to its limits: a next-page anchor that leads
// back to its own page, and a listing page of ten thousand anchors.
#include <algorithm>

#include "promo/app_state.h"
#include "platform/clock.h"
#include "promo/link_harvest.h"
#include "promo/run_control.h"
#include "promo_fixture.h"
#include "win/user.h"

namespace promo_testing {
namespace {

const std::string kBase = "http://sx.test/";
const std::string kBump = U8(u8"<a href=\"javascript:;\" title=\"顶\">顶</a>");

const char kNextLevel[] = ":准备进入下一个层次.....";
const char kBumped[] = ":操作成功，准备进入下一个操作.....";
const char kPausedLine[] = ":软件已暂停.....";

std::string Html(const std::string& body) { return "<html><head><title>t</title></head><body>" + body + "</body></html>"; }

class FaultTest : public PromoScenario {
 protected:
  void SetUp() override {
    PromoScenario::SetUp();
    AppState.regionUrl = kBase;
  }
  void TearDown() override {
    Timer("循环时钟").SetPeriod(0);
    PromoScenario::TearDown();
  }
  std::vector<std::string> QueueItems() {
    std::vector<std::string> items;
    for (int i = 0; i < List("链接列表框").Count(); ++i) items.push_back(List("链接列表框").Item(i));
    return items;
  }
};

// Counts the firings of a thread timer: the proof that messages are dispatched.
struct DispatchCounter {
  static inline int firings = 0;
  static void CALLBACK Fire(HWND, UINT, UINT_PTR, DWORD) { ++firings; }
  DispatchCounter() {
    firings = 0;
    id = SetTimer(nullptr, 0, 100, Fire);
  }
  ~DispatchCounter() { KillTimer(nullptr, id); }
  UINT_PTR id = 0;
};

// The page's next-page anchor leads to the page itself: BumpPage would follow it for
// ever. Messages are dispatched all along, and a pause stops the chain at its next
// page, as it stops any chain.
TEST_F(FaultTest, NextPageLeadingToItselfStaysPausable) {
  const std::string post = kBase + "shuo/detail/77";
  Page(post, Html(kBump + "<a href=\"/shuo/detail/77\">" + U8(u8"<em>下一页</em></a>")));
  List("链接列表框").Append(post);
  AppState.paused = true;
  Control("开始按钮").onClick();  // t0; the tick starts at t0 + 1000
  const uint64_t t0 = platform::ClockNowMs();
  DispatchCounter counter;
  // Visit (10.6 s) from t0 + 1000, then 6 s a page (1 s after the bump, 5 s after the
  // next-page click): at t0 + 62000 the chain is on its ninth page.
  size_t linesAtPause = 0;
  int clicksAtPause = 0;
  At(62000, [&] {
    linesAtPause = LogMessages().size();
    clicksAtPause = static_cast<int>(Clicks().size());
    StartButtonClicked();
  });
  RunFor(62000);
  EXPECT_GE(counter.firings, 600) << "the thread's messages are dispatched during the chain";
  RunFor(120000);

  std::vector<std::string> log = LogMessages();
  ASSERT_GT(linesAtPause, 10u);
  ASSERT_LT(linesAtPause, log.size());
  EXPECT_EQ(log[linesAtPause], kPausedLine);
  EXPECT_GE(std::count(log.begin(), log.end(), std::string(kNextLevel)), 8);
  // The page under way finishes its passes; then BumpPage sees the pause.
  size_t after = log.size() - linesAtPause - 1;
  EXPECT_LE(after, 2u) << "at most the page under way's bump and next-page lines";
  for (size_t i = linesAtPause + 1; i < log.size(); ++i) EXPECT_TRUE(log[i] == kBumped || log[i] == kNextLevel) << Utf8(log[i]);
  EXPECT_LE(static_cast<int>(Clicks().size()) - clicksAtPause, 2);
  EXPECT_EQ(Timer("循环时钟").Period(), 0) << "the tick after the chain found the pause";
  EXPECT_EQ(Control("开始按钮").Caption(), kStartCaption);
  EXPECT_TRUE(QueueItems().empty());
  EXPECT_GE(platform::ClockNowMs() - t0, 182000u);
}

// Ten thousand post links, each also linked again later and mixed with other anchors:
// every one is stored once, in document order, and the harvest takes its fixed time.
TEST_F(FaultTest, ListingPageOfTenThousandAnchors) {
  constexpr int kPosts = 10000;
  std::string body;
  std::vector<std::string> expected;
  for (int i = 0; i < kPosts; ++i) {
    // Equal-length numbers: no address lies inside another, so none is a duplicate
    // by the substring rule.
    std::string href = "/shuo/detail/" + std::to_string(100000 + i);
    body += "<a href=\"" + href + "\">p</a>";
    if (i % 3 == 0) body += "<a href=\"/news/" + std::to_string(i) + "\">n</a>";
    if (i >= 5) body += "<a href=\"/shuo/detail/" + std::to_string(100000 + i - 5) + "\">again</a>";
    expected.push_back(kBase + href.substr(1));
  }
  Page(kBase + "/p1/", Html(body));
  AppState.paused = false;
  uint64_t start = platform::ClockNowMs();
  HarvestLinks();
  EXPECT_EQ(platform::ClockNowMs() - start, 5000u + kPosts * 10u);
  std::vector<std::string> queue = QueueItems();
  ASSERT_EQ(queue.size(), expected.size());
  EXPECT_TRUE(queue == expected) << "first difference at "
                                 << std::mismatch(queue.begin(), queue.end(), expected.begin()).first - queue.begin();
}

}  // namespace
}  // namespace promo_testing
