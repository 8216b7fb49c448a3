// Link harvesting: the listing page asked for, the anchor walk and the seen-list rule.
#include "promo/link_harvest.h"

#include <sstream>

#include "promo/app_state.h"
#include "platform/clock.h"
#include "promo_fixture.h"

namespace promo_testing {
namespace {

const std::string kBase = "http://sx.test/";

// Builds a listing with one anchor per href, kept in the given order, so anchor index k in the
// page calls always matches hrefs[k]. An empty vector gives a body with no anchors.
std::string Listing(const std::vector<std::string>& hrefs) {
  std::string html = "<html><head><title>list</title></head><body>";
  for (size_t i = 0; i < hrefs.size(); ++i) html += "<a href=\"" + hrefs[i] + "\">link " + std::to_string(i) + "</a>";
  return html + "</body></html>";
}

class HarvestTest : public PromoScenario {
 protected:
  void SetUp() override {
    PromoScenario::SetUp();
    AppState.regionUrl = kBase;
    // Harvests run unpaused in this fixture, because a paused harvest does nothing;
    // PausedHarvestDoesNothing sets the pause itself.
    AppState.paused = false;
  }
  // Reads the link queue from top to bottom, which is the order HarvestLinks appended to it.
  std::vector<std::string> Queue() {
    std::vector<std::string> items;
    for (int i = 0; i < List("链接列表框").Count(); ++i) items.push_back(List("链接列表框").Item(i));
    return items;
  }
  void EmptyQueue() {
    while (List("链接列表框").Count() > 0) List("链接列表框").DeleteAt(0);
  }
};

TEST_F(HarvestTest, StoresPostLinksOnceInDocumentOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> hrefs;
    std::vector<std::string> stored;
  };
  // In "mixed page" only hrefs holding the lowercase marker on sx.test are kept. ".../12" is
  // dropped because it lies inside ".../123", which was stored earlier, and the repeated ".../123"
  // is dropped too. "shorter address first" keeps both, since the rule looks only at links already
  // stored.
  const Case cases[] = {
      {"mixed page",
       {"/", "/shuo/detail/123", "http://sx.test/shuo/detail/12", "/shuo/detail/123", "/SHUO/DETAIL/55",
        "http://other.test/shuo/detail/9", "/news/1", "/shuo/detail/7"},
       {"http://sx.test/shuo/detail/123", "http://sx.test/shuo/detail/7"}},
      // Links planted in a page that came over plain HTTP, each holding the marker:
      // only the chosen site's own http: and https: pages are kept.
      {"planted links",
       {"file:///etc/passwd#/shuo/detail/1", "data:text/html,%3Cscript%3Ealert(1)%3C/script%3E%3C!--/shuo/detail/--%3E",
        "javascript:/*/shuo/detail/*/alert(1)", "http://other.test/shuo/detail/9",
        "http://sx.test.other.test/shuo/detail/8", "http://sx.test@other.test/shuo/detail/7",
        "blob:http://sx.test/shuo/detail/6", "ftp://sx.test/shuo/detail/5", "/shuo/detail/4",
        "https://sx.test/shuo/detail/3", "HTTP://SX.TEST:8080/shuo/detail/2"},
       {"http://sx.test/shuo/detail/4", "https://sx.test/shuo/detail/3", "HTTP://SX.TEST:8080/shuo/detail/2"}},
      {"shorter address first", {"/shuo/detail/12", "/shuo/detail/123"},
       {"http://sx.test/shuo/detail/12", "http://sx.test/shuo/detail/123"}},
      {"the same post three times",
       {"/shuo/detail/5", "/shuo/detail/31", "/shuo/detail/5", "/p2/", "/shuo/detail/5", "/shuo/detail/40"},
       {"http://sx.test/shuo/detail/5", "http://sx.test/shuo/detail/31", "http://sx.test/shuo/detail/40"}},
      {"marker only in capitals", {"/SHUO/DETAIL/1", "/Shuo/Detail/2"}, {}},
      {"first and last anchors are posts", {"/shuo/detail/1", "/", "/shuo/detail/2"},
       {"http://sx.test/shuo/detail/1", "http://sx.test/shuo/detail/2"}},
      {"no anchors", {}, {}},
  };
  // Each case starts from cursor 0 and an empty queue, so /p1/ is asked for and the cursor ends at
  // 1. ClearCalls comes after Page, so only the harvest's own engine calls are compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState.cursor = 0;
    EmptyQueue();
    Page(kBase + "/p1/", Listing(c.hrefs));
    ClearCalls();
    ::testing::internal::CaptureStderr();
    uint64_t start = platform::ClockNowMs();
    HarvestLinks();
    uint64_t took = platform::ClockNowMs() - start;
    std::string diagnostics = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(SameSequence(Queue(), c.stored));
    // One load and one anchor count, then one href read per anchor, including anchors that are
    // dropped afterwards.
    std::vector<std::string> calls = {Load("http://sx.test//p1/"), Js(kAnchorCountJs)};
    for (size_t k = 0; k < c.hrefs.size(); ++k) calls.push_back(AnchorJs(static_cast<int>(k), "href"));
    EXPECT_TRUE(SameSequence(PageCalls(), calls));
    // Five seconds for the page, ten milliseconds after each stored link.
    EXPECT_EQ(took, 5000u + 10u * c.stored.size());
    EXPECT_EQ(AppState.cursor, 1);
    std::vector<std::string> traced;
    std::istringstream lines(diagnostics);
    // Only stderr lines holding the marker are kept, so other diagnostics do not disturb the
    // check. These lines must match the stored links one for one, in order.
    for (std::string line; std::getline(lines, line);)
      if (line.find("/shuo/detail/") != std::string::npos) traced.push_back(line);
    EXPECT_TRUE(SameSequence(traced, c.stored)) << "every stored link goes to the diagnostic output";
  }
}

TEST_F(HarvestTest, PausedHarvestDoesNothing) {
  AppState.paused = true;
  AppState.cursor = 3;
  uint64_t start = platform::ClockNowMs();
  HarvestLinks();
  // The clock did not move, so a paused harvest makes no wait; it also leaves the cursor alone and
  // makes no engine call.
  EXPECT_EQ(platform::ClockNowMs(), start);
  EXPECT_EQ(AppState.cursor, 3);
  EXPECT_TRUE(PageCalls().empty());
}

TEST_F(HarvestTest, AsksForThePageAfterTheCounter) {
  // The page asked for is the cursor plus one, so cursor 9 asks for /p10/. Each harvest then moves
  // the cursor on by one.
  const std::pair<int, const char*> cases[] = {{0, "http://sx.test//p1/"}, {1, "http://sx.test//p2/"},
                                               {9, "http://sx.test//p10/"}};
  for (const auto& [cursor, url] : cases) {
    AppState.cursor = cursor;
    ClearCalls();
    HarvestLinks();
    ASSERT_FALSE(PageCalls().empty());
    EXPECT_EQ(PageCalls()[0], Load(url));
    EXPECT_EQ(AppState.cursor, cursor + 1);
  }
}

TEST_F(HarvestTest, HarvestsDoNotShareTheirSeenLists) {
  Page(kBase + "/p1/", Listing({"/shuo/detail/123", "/shuo/detail/8"}));
  Page(kBase + "/p2/", Listing({"/shuo/detail/12", "/shuo/detail/8"}));
  HarvestLinks();
  HarvestLinks();
  // The second harvest stores ".../12" even though it lies inside ".../123" from the first
  // harvest, and stores ".../8" again. The substring rule is per harvest only.
  EXPECT_TRUE(SameSequence(Queue(), {"http://sx.test/shuo/detail/123", "http://sx.test/shuo/detail/8",
                                     "http://sx.test/shuo/detail/12", "http://sx.test/shuo/detail/8"}));
}

// Driven by the loop timer: page 1, then page 2 again and again while harvests store
// links; after a harvest that stores nothing the counter climbs: pages 3, 4.
TEST_F(HarvestTest, PageSequenceOfARun) {
  Page(kBase + "/p1/", Listing({"/shuo/detail/1", "/shuo/detail/2"}));
  Page(kBase + "/p2/", Listing({"/shuo/detail/3"}));
  for (int post = 1; post <= 3; ++post)
    Page(kBase + "shuo/detail/" + std::to_string(post), "<html><body>post</body></html>");
  // Listing loads are picked out by the "//p" that kBase + "/pN/" produces; post addresses have no
  // such text.
  auto listingLoads = [&] {
    std::vector<std::string> loads;
    for (const std::string& call : PageCalls())
      if (call.find("//p") != std::string::npos) loads.push_back(call);
    return loads;
  };
  AppState.paused = true;
  // With the pause set, the start button starts the run and arms the loop timer.
  Control("开始按钮").onClick();
  ASSERT_TRUE(RunUntil([&] { return listingLoads().size() == 3; }, 120000, 100));
  // Ticks run inside this test's waits: the third harvest (page 2 again) is over.
  // From now on page 2 holds no post.
  Page(kBase + "/p2/", Listing({"/"}));
  ASSERT_TRUE(RunUntil([&] { return listingLoads().size() == 6; }, 120000, 100));
  EXPECT_TRUE(SameSequence(listingLoads(), {Load("http://sx.test//p1/"), Load("http://sx.test//p2/"),
                                            Load("http://sx.test//p2/"), Load("http://sx.test//p2/"),
                                            Load("http://sx.test//p3/"), Load("http://sx.test//p4/")}));
  // /p3/ and /p4/ are not served, so they store nothing, and every stored post has by now been
  // visited and removed.
  EXPECT_EQ(List("链接列表框").Count(), 0);
}

}  // namespace
}  // namespace promo_testing
