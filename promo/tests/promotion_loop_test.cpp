// The promotion loop: visits, bumps, next pages, the thanked marker, pauses and nesting.
#include "promo/promotion_loop.h"

#include <algorithm>
#include <set>

#include "promo/app_state.h"
#include "platform/clock.h"
#include "promo/run_control.h"
#include "promo_fixture.h"
#include "win/user.h"

namespace promo_testing {
namespace {

// LoopTest sets AppState.regionUrl to this, so a harvest from a tick loads kBase + "/pN/".
const std::string kBase = "http://sx.test/";
const std::string kHome = "<a href=\"/\">home</a>";
// The bump anchor: the loop clicks only anchors whose title is exactly this text.
const std::string kBump = U8(u8"<a href=\"javascript:;\" title=\"顶\">顶</a>");

// Anchors with other titles, for checking that only an exact title match gets clicked.
std::string TitledAnchor(const std::string& titleUtf8) {
  return "<a href=\"javascript:;\" title=\"" + titleUtf8 + "\">x</a>";
}
// Next-page anchor with no title, so its click is recorded as "page|index||href".
std::string NextAnchor(const std::string& href) { return "<a href=\"" + href + U8(u8"\"><em>下一页</em></a>"); }
std::string PostHtml(const std::string& body) { return "<html><head><title>post</title></head><body>" + body + "</body></html>"; }

// Progress texts, compared after LogMessages has stripped each line's date-time.
const char kPhaseOne[] = ":软件已经进入循环第一阶段.....";
const char kHarvesting[] = ":正在抓取相关数据链接.....";
const char kBumped[] = ":操作成功，准备进入下一个操作.....";
const char kNextLevel[] = ":准备进入下一个层次.....";
const char kStarted[] = ":软件启动成功.....";
const char kPausedLine[] = ":软件已暂停.....";

// Position is 1-based, as AppState.cursor holds it after a visit.
std::string VisitLine(int position) { return ":开始对ID " + std::to_string(position) + " 进行推广操作...."; }

// The progress log of a tick that visits the first queued post and bumps it.
const std::vector<std::string> kFirstPostBumped = {kPhaseOne, VisitLine(1), kBumped};
// The page calls of a post that is read and left: loaded, its whole page taken.
std::vector<std::string> PostReadAndLeft(const std::string& post) { return {Load(post), Js(kWholePageJs)}; }

class LoopTest : public PromoScenario {
 protected:
  void SetUp() override {
    PromoScenario::SetUp();
    AppState.regionUrl = kBase;
    AppState.paused = false;
  }
  void TearDown() override {
    Timer("循环时钟").SetPeriod(0);
    PromoScenario::TearDown();
  }
  void Queue(const std::vector<std::string>& links) {
    while (List("链接列表框").Count() > 0) List("链接列表框").DeleteAt(0);
    for (const std::string& link : links) List("链接列表框").Append(link);
  }
  std::vector<std::string> QueueItems() {
    std::vector<std::string> items;
    for (int i = 0; i < List("链接列表框").Count(); ++i) items.push_back(List("链接列表框").Item(i));
    return items;
  }
  // One tick called directly; answers the program time it took.
  uint64_t Tick() {
    uint64_t start = platform::ClockNowMs();
    LoopTick();
    return platform::ClockNowMs() - start;
  }
};

TEST_F(LoopTest, QueueOfOneLinkIsVisitedThenTheNextTickHarvests) {
  const std::string post = kBase + "shuo/detail/1";
  Page(post, PostHtml(kHome + kBump));
  Queue({post});
  // The 10.6 s visit plus one second for the single bump.
  EXPECT_EQ(Tick(), 500u + 10000u + 100u + 1000u);
  // The cursor takes the picked position, the queue is emptied, and the timer is re-armed at one
  // second.
  EXPECT_EQ(AppState.cursor, 1);
  EXPECT_EQ(AppState.currentLink, post);
  EXPECT_TRUE(QueueItems().empty());
  EXPECT_EQ(Timer("循环时钟").Period(), 1000);
  EXPECT_TRUE(SameSequence(LogMessages(), kFirstPostBumped, Utf8));
  EXPECT_EQ(LogMessages()[1], ":开始对ID 1 进行推广操作....");
  // After the page is read come each anchor's title, with the click and the alert silencing right
  // after the bump anchor. Then each anchor's outerHTML is read for the next-page search.
  EXPECT_TRUE(SameSequence(PageCalls(), {Load(post), Js(kWholePageJs), Js(kAnchorCountJs), AnchorJs(0, "title"),
                                         AnchorJs(1, "title"), ClickJs(1), Js(kSilenceAlertsJs),
                                         AnchorJs(0, "outerHTML"), AnchorJs(1, "outerHTML")}));
  ClearCalls();
  // With the queue empty, the next tick harvests, and since the cursor is 1 it asks for /p2/.
  Tick();
  EXPECT_TRUE(SameSequence(LogMessages(), {kPhaseOne, VisitLine(1), kBumped, kPhaseOne, kHarvesting}, Utf8));
  ASSERT_FALSE(PageCalls().empty());
  EXPECT_EQ(PageCalls()[0], Load("http://sx.test//p2/"));
}

// The queue holds what a harvest kept; an address that is not a page of the chosen
// site (however it got there) leaves the queue unloaded and unbumped.
TEST_F(LoopTest, AddressOffTheChosenSiteIsNeverLoaded) {
  // Each address holds the marker but is not a page of sx.test; the tick drops it with one stderr
  // line naming it.
  const std::string planted[] = {"file:///etc/passwd#/shuo/detail/1", "javascript:/*/shuo/detail/*/alert(1)",
                                 "data:text/html,x%3C!--/shuo/detail/--%3E", "http://other.test/shuo/detail/1"};
  for (const std::string& link : planted) {
    SCOPED_TRACE(link);
    Page(link, PostHtml(kBump));
    Queue({link});
    ClearCalls();
    ::testing::internal::CaptureStderr();
    Tick();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(PageCalls().empty());
    EXPECT_TRUE(QueueItems().empty());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(link), std::string::npos) << said;
    EXPECT_EQ(Timer("循环时钟").Period(), 1000);
  }
}

TEST_F(LoopTest, EveryPositionCanBePicked) {
  const std::vector<std::string> links = {kBase + "shuo/detail/1", kBase + "shuo/detail/2",
                                          kBase + "shuo/detail/3", kBase + "shuo/detail/4"};
  std::set<int> picked;
  // Every one of the four positions must turn up within 150 rounds of the same four-link queue.
  for (int round = 0; round < 150; ++round) {
    Queue(links);
    // Counted before the tick, so the visit line is the tick's second line, after kPhaseOne.
    int linesBefore = List("记录列表框").Count();
    Tick();
    int position = AppState.cursor;
    ASSERT_GE(position, 1);
    ASSERT_LE(position, 4);
    picked.insert(position);
    EXPECT_EQ(AppState.currentLink, links[position - 1]);
    std::vector<std::string> left = links;
    left.erase(left.begin() + (position - 1));
    // The remaining links keep their order.
    ASSERT_EQ(QueueItems(), left) << "the picked link leaves the queue";
    ASSERT_EQ(LogMessages()[static_cast<size_t>(linesBefore) + 1], VisitLine(position));
  }
  EXPECT_EQ(picked, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(LoopTest, ThankedPostIsNotBumped) {
  struct Case {
    const char* name;
    std::string body;
    bool bumped;
  };
  // Only a title written in double quotes counts as the marker, even as the page's last element; a
  // single-quoted or different title leaves the bump in place.
  const Case cases[] = {
      {"marker", U8(u8"<span title=\"感谢楼主\">x</span>") + kBump, false},
      {"marker at the very end", kBump + U8(u8"<i title=\"感谢\"></i>"), false},
      {"single quotes", U8(u8"<span title='感谢楼主'>x</span>") + kBump, true},
      {"other title", U8(u8"<span title=\"谢谢\">x</span>") + kBump, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string post = kBase + "shuo/detail/9";
    Page(post, PostHtml(c.body));
    Queue({post});
    while (List("记录列表框").Count() > 0) List("记录列表框").DeleteAt(0);
    ClearCalls();
    uint64_t took = Tick();
    if (c.bumped) {
      EXPECT_TRUE(SameSequence(LogMessages(), kFirstPostBumped, Utf8));
      EXPECT_EQ(Clicks().size(), 1u);
    } else {
      EXPECT_TRUE(SameSequence(LogMessages(), {kPhaseOne, VisitLine(1)}, Utf8));
      EXPECT_TRUE(SameSequence(PageCalls(), PostReadAndLeft(post)));
      EXPECT_TRUE(Clicks().empty());
      // The visit alone: with no bump, no one-second wait follows.
      EXPECT_EQ(took, 10600u);
    }
    EXPECT_TRUE(QueueItems().empty());
  }
}

TEST_F(LoopTest, EveryAnchorTitledExactlyBumpIsClickedASecondApart) {
  const std::string post = kBase + "shuo/detail/2";
  // Anchors: 0 home, 1 "顶", 2 "顶 ", 3 "顶顶", 4 " 顶", 5 "顶".
  Page(post, PostHtml(kHome + kBump + TitledAnchor(U8(u8"顶 ")) + TitledAnchor(U8(u8"顶顶")) +
                      TitledAnchor(U8(u8" 顶")) + kBump));
  Queue({post});
  TimeProbe probe;
  // Only anchors 1 and 5 match, each adding one second; anchors 2 to 4 only look close.
  EXPECT_EQ(Tick(), 10600u + 2u * 1000u);
  EXPECT_TRUE(SameSequence(LogMessages(), {kPhaseOne, VisitLine(1), kBumped, kBumped}, Utf8));
  std::vector<std::string> calls = {Load(post), Js(kWholePageJs), Js(kAnchorCountJs)};
  for (int k = 0; k <= 5; ++k) {
    calls.push_back(AnchorJs(k, "title"));
    if (k == 1 || k == 5) {
      calls.push_back(ClickJs(k));
      calls.push_back(Js(kSilenceAlertsJs));
    }
  }
  for (int k = 0; k <= 5; ++k) calls.push_back(AnchorJs(k, "outerHTML"));
  EXPECT_TRUE(SameSequence(PageCalls(), calls));
  EXPECT_TRUE(SameSequence(Clicks(), {post + U8(u8"|1|顶|javascript:;"), post + U8(u8"|5|顶|javascript:;")}));
  // Each bump line is written just before its click: the clicks are a second apart.
  ASSERT_EQ(probe.lineTimes.size(), 4u);
  // lineTimes[2] and [3] are the two bump lines and [1] is the visit line, which gives the 10.6 s
  // visit followed by one second between bumps.
  EXPECT_NEAR(static_cast<double>(probe.lineTimes[3] - probe.lineTimes[2]), 1000.0, 1.0);
  EXPECT_NEAR(static_cast<double>(probe.lineTimes[2] - probe.lineTimes[1]), 10600.0, 1.0);
}

TEST_F(LoopTest, OnlyTheFirstNextPageAnchorIsFollowed) {
  const std::string post = kBase + "shuo/detail/3";
  const std::string second = kBase + "shuo/detail/3?page=2";
  const std::string other = kBase + "shuo/detail/3?page=9";
  Page(post, PostHtml(kHome + NextAnchor("/shuo/detail/3?page=2") + NextAnchor("/shuo/detail/3?page=9")));
  Page(second, PostHtml(kHome));
  Page(other, PostHtml(kBump));
  Queue({post});
  // The visit plus 5 s after the next-page click; neither page holds a bump.
  EXPECT_EQ(Tick(), 10600u + 5000u);
  EXPECT_TRUE(SameSequence(LogMessages(), {kPhaseOne, VisitLine(1), kNextLevel}, Utf8));
  // Only anchor 1 is clicked, so the page=9 address, which would have a bump, is never reached.
  EXPECT_TRUE(SameSequence(Clicks(), {post + "|1||" + second}));
  // outerHTML reads stop at anchor 1, the first next-page anchor. The next page is then bumped
  // without a load call of its own.
  EXPECT_TRUE(SameSequence(
      PageCalls(), {Load(post), Js(kWholePageJs), Js(kAnchorCountJs), AnchorJs(0, "title"), AnchorJs(1, "title"),
                    AnchorJs(2, "title"), AnchorJs(0, "outerHTML"), AnchorJs(1, "outerHTML"), ClickJs(1),
                    // The next page, bumped in turn.
                    Js(kAnchorCountJs), AnchorJs(0, "title"), AnchorJs(0, "outerHTML")}));
}

TEST_F(LoopTest, ChainOfThreePagesIsBumpedPageByPage) {
  const std::string page1 = kBase + "shuo/detail/4";
  const std::string page2 = kBase + "shuo/detail/4?page=2";
  const std::string page3 = kBase + "shuo/detail/4?page=3";
  Page(page1, PostHtml(kBump + NextAnchor("/shuo/detail/4?page=2")));
  Page(page2, PostHtml(kBump + NextAnchor("/shuo/detail/4?page=3")));
  Page(page3, PostHtml(kBump + kBump));
  Queue({page1});
  // 10600 + 4 bumps × 1000 + 2 next pages × 5000 = 24600 ms.
  EXPECT_EQ(Tick(), 10600u + 4u * 1000u + 2u * 5000u);
  EXPECT_TRUE(SameSequence(LogMessages(),
                           {kPhaseOne, VisitLine(1), kBumped, kNextLevel, kBumped, kNextLevel, kBumped, kBumped}, Utf8));
  int pageRuns = 0;
  // The comparison adds one for each anchor-count script, and there is one per page bumped.
  for (const std::string& call : PageCalls()) pageRuns += call == Js(kAnchorCountJs);
  EXPECT_EQ(pageRuns, 3);
  const std::string bump = U8(u8"|0|顶|javascript:;");
  EXPECT_TRUE(SameSequence(Clicks(), {page1 + bump, page1 + "|1||" + page2, page2 + bump, page2 + "|1||" + page3,
                                      page3 + bump, page3 + U8(u8"|1|顶|javascript:;")}));
}

TEST_F(LoopTest, PausedTickStopsTheTimerAndLogsNothing) {
  AppState.paused = true;
  Queue({kBase + "shuo/detail/5"});
  Timer("循环时钟").SetPeriod(1000);
  // A paused tick takes no time, stops the timer, and leaves the queue untouched.
  EXPECT_EQ(Tick(), 0u);
  EXPECT_EQ(Timer("循环时钟").Period(), 0);
  EXPECT_TRUE(LogMessages().empty());
  EXPECT_TRUE(PageCalls().empty());
  EXPECT_EQ(QueueItems().size(), 1u);
}

TEST_F(LoopTest, PauseDuringTheTenSecondWait) {
  const std::string post = kBase + "shuo/detail/6";
  Page(post, PostHtml(kBump + NextAnchor("/shuo/detail/6?page=2")));
  Queue({post});
  AppState.paused = true;
  // With the pause set, the button starts the run and logs kStarted.
  Control("开始按钮").onClick();  // t0: the timer ticks at t0 + 1000
  uint64_t t0 = platform::ClockNowMs();
  At(6000, [] { StartButtonClicked(); });  // t0 + 6000: inside the load wait
  // The tick at t0 + 1000 visits until t0 + 11600, so 12 s covers the whole visit.
  RunFor(12000);
  EXPECT_TRUE(SameSequence(LogMessages(), {kStarted, kPhaseOne, VisitLine(1), kPausedLine}, Utf8));
  EXPECT_TRUE(QueueItems().empty()) << "the visit finishes";
  EXPECT_TRUE(SameSequence(PageCalls(), PostReadAndLeft(post))) << "BumpPage returns at once";
  EXPECT_EQ(platform::ClockNowMs() - t0, 12000u);
  EXPECT_EQ(Timer("循环时钟").Period(), 1000) << "the tick re-arms the timer at its end";
  RunFor(1000);
  EXPECT_EQ(Timer("循环时钟").Period(), 0) << "the next tick finds the pause";
  RunFor(30000);
  // No line after the pause, and no click in the 30 s that follow.
  EXPECT_EQ(LogMessages().size(), 4u);
  EXPECT_TRUE(Clicks().empty());
}

// A pause and a start pressed inside a tick's wait re-arm the timer; its tick comes
// inside that wait and must leave the running visit alone.
TEST_F(LoopTest, TickDoesNotRunInsideItself) {
  const std::vector<std::string> links = {kBase + "shuo/detail/7", kBase + "shuo/detail/8"};
  Queue(links);
  AppState.paused = true;
  Control("开始按钮").onClick();  // t0
  uint64_t t0 = platform::ClockNowMs();
  At(3000, [] {  // t0 + 3000, inside the first visit's load wait: pause and start again
    StartButtonClicked();
    StartButtonClicked();
  });
  int periodInside = -1;
  size_t linesInside = 0;
  At(5000, [&] {  // after the re-armed timer has ticked inside the wait
    periodInside = Timer("循环时钟").Period();
    linesInside = LogMessages().size();
  });
  // 23200 ms: the first tick's visit, one second, then the second tick's visit.
  RunFor(1000 + 10600 + 1000 + 10600);  // the first tick ends, the next one visits
  EXPECT_EQ(periodInside, 0) << "the inner tick stops the timer; the outer one re-arms it";
  // The five lines are kStarted, kPhaseOne, the visit line, kPausedLine and kStarted.
  EXPECT_EQ(linesInside, 5u) << "the inner tick logs nothing";
  std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 7u);
  // The first visit may pick either link; the second then takes the one left, at position 1.
  int first = log[2] == VisitLine(1) ? 1 : 2;
  EXPECT_TRUE(SameSequence(log, {kStarted, kPhaseOne, VisitLine(first), kPausedLine, kStarted, kPhaseOne, VisitLine(1)},
                           Utf8));
  std::vector<std::string> loads;
  for (const std::string& call : PageCalls())
    if (call.rfind("load ", 0) == 0) loads.push_back(call);
  EXPECT_TRUE(SameSequence(loads, {Load(links[first - 1]), Load(links[2 - first])}));
  EXPECT_TRUE(QueueItems().empty());
  EXPECT_EQ(platform::ClockNowMs() - t0, 1000u + 10600u + 1000u + 10600u);
}

// From the start button on, through the timer: harvest, visit, bumps, next page,
// then harvests of empty pages.
TEST_F(LoopTest, RunFromTheStartButton) {
  // regionUrl is cleared so that the start button takes it from the selected region item.
  AppState.regionUrl.clear();
  AppState.paused = true;
  List("区域列表框").SetSelection(0);
  Control("开始按钮").onClick();
  const std::string base = AppState.regionUrl;
  ASSERT_FALSE(base.empty());
  const std::string post = base + "shuo/detail/11";
  // The listing has one post link that is kept and a capitals one that is not.
  Page(base + "/p1/", PostHtml(kHome + "<a href=\"/shuo/detail/11\">post</a><a href=\"/SHUO/DETAIL/12\">x</a>"));
  Page(post, PostHtml(kBump + kBump + NextAnchor("/shuo/detail/11?page=2")));
  Page(post + "?page=2", PostHtml(kBump));
  // The 15 lines are the start line, a harvest, the visit with two bumps, the next page with one
  // bump, then three harvests of pages that are not served.
  ASSERT_TRUE(RunUntil([&] { return LogMessages().size() >= 15; }, 120000, 100));
  EXPECT_TRUE(SameSequence(LogMessages(),
                           {kStarted, kPhaseOne, kHarvesting, kPhaseOne, VisitLine(1), kBumped, kBumped, kNextLevel,
                            kBumped, kPhaseOne, kHarvesting, kPhaseOne, kHarvesting, kPhaseOne, kHarvesting},
                           Utf8));
  std::vector<std::string> loads;
  for (const std::string& call : PageCalls())
    if (call.rfind("load ", 0) == 0) loads.push_back(call);
  EXPECT_TRUE(SameSequence(loads, {Load(base + "/p1/"), Load(post), Load(base + "/p2/"), Load(base + "/p3/"),
                                   Load(base + "/p4/")}));
  // Two bumps, the next-page click and the bump on page 2.
  EXPECT_EQ(Clicks().size(), 4u);
}

}  // namespace
}  // namespace promo_testing
