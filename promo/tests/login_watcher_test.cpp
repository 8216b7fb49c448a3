// The login watcher: the address table, the one message box, the slide of the host.
#include "promo/login_watcher.h"

#include <atomic>
#include <cstdlib>

#include "platform/clock.h"
#include "promo/app_state.h"
#include "promo_fixture.h"
#include "services/threads.h"
#include "ui/form.h"

namespace promo_testing {
namespace {

class LoginWatcherTest : public PromoScenario {
 protected:
  void SetUp() override {
    // Message boxes answer at once and print "<title>: <text>".
    setenv("PROMO_UNATTENDED", "1", 1);
    PromoScenario::SetUp();
  }
  void TearDown() override {
    // A slide still under way would outlive the form.
    RunFor(2500);
    PromoScenario::TearDown();
    // Unset only after teardown, so message boxes stay unattended until the window is gone.
    unsetenv("PROMO_UNATTENDED");
  }
};

TEST_F(LoginWatcherTest, AddressTable) {
  struct Case {
    const char* url;
    bool loggedIn;
  };
  // Per the table, ".../User/Login" and ".../user/login?next=/" count as not logged in, whatever
  // their letter case. "/LOGIN" alone, about:blank and the home page count as logged in.
  const Case cases[] = {
      {"http://www.citybbs.test/User/Login", false},
      {"http://www.citybbs.test/user/login?next=/", false},
      {"http://www.citybbs.test/LOGIN", true},
      {"about:blank", true},
      {"http://www.citybbs.test/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The flag is reset and the timer stopped before the case's page is shown, so the first check
    // sees that page and nothing from the previous case.
    AppState.loggedIn = false;
    Timer("登陆时钟").SetPeriod(0);
    Page(c.url, "<html><body><a href=\"/\">home</a></body></html>");
    ShowPage(c.url);
    ClearCalls();
    ::testing::internal::CaptureStdout();
    Timer("登陆时钟").SetPeriod(1000);
    uint64_t armed = platform::ClockNowMs();
    // The watcher's only page call is reading window.location.href, so the first recorded call
    // marks its first check.
    ASSERT_TRUE(RunUntil([&] { return !PageCalls().empty(); }, 1500)) << "the watcher never looked";
    // The first check comes a second after arming.
    EXPECT_NEAR(static_cast<double>(platform::ClockNowMs() - armed), 1000.0, 1.0);
    // The checks come at 1, 2, 3 and 4 seconds after arming, which gives the four reads expected
    // while still on the login page.
    RunFor(3500);
    fflush(stdout);
    std::string boxes = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(AppState.loggedIn, c.loggedIn);
    if (c.loggedIn) {
      EXPECT_EQ(boxes, U8(u8"提示：: 登陆成功！\n"));
      EXPECT_EQ(Timer("登陆时钟").Period(), 0);
      EXPECT_TRUE(SameSequence(PageCalls(), {Js("window.location.href")}));
      // The left edge is put back to 5, its place in PromoForm, so the next case's slide starts
      // from the same point.
      ASSERT_TRUE(RunUntil([&] { return Control("列表框").Left() >= 1000; }, 5000));
      Control("列表框").SetLeft(5);
    } else {
      EXPECT_EQ(boxes, "");
      EXPECT_EQ(Timer("登陆时钟").Period(), 1000);
      // One check a second.
      EXPECT_TRUE(SameSequence(PageCalls(), std::vector<std::string>(4, Js("window.location.href"))));
    }
  }
}

TEST_F(LoginWatcherTest, LoginIsReportedOnceAndTheWindowTurnsCompact) {
  Page("http://www.citybbs.test/User/Login", "<html><body></body></html>");
  Page("http://www.citybbs.test/", "<html><body></body></html>");
  ShowPage("http://www.citybbs.test/User/Login");
  ::testing::internal::CaptureStdout();
  Timer("登陆时钟").SetPeriod(1000);
  // Five checks on the login page, and none of them reports a login.
  RunFor(5500);
  EXPECT_FALSE(AppState.loggedIn);
  ShowPage("http://www.citybbs.test/");  // the user has logged in
  ASSERT_TRUE(RunUntil([] { return AppState.loggedIn; }, 1500));
  ASSERT_TRUE(RunUntil([&] { return Control("列表框").Left() >= 1000; }, 5000));
  // A further minute of ticks shows that the box appears once and the timer stays stopped.
  RunFor(60000);
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), U8(u8"提示：: 登陆成功！\n"));
  EXPECT_EQ(Timer("登陆时钟").Period(), 0);
  EXPECT_EQ(Form().Width(), 710);
  EXPECT_EQ(Form().Height(), 290);
  EXPECT_EQ(Control("列表框").Left(), 1005);
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(LoginWatcherTest, SlideMovesTheHostTenPixelsEveryTwentyMilliseconds) {
  // 5 is the host list's left in PromoForm.
  ASSERT_EQ(Control("列表框").Left(), 5);
  TimeProbe probe;
  uint64_t start = platform::ClockNowMs();
  PostLoginThread();  // on this thread, so that the probe sees every move as it happens
  EXPECT_EQ(platform::ClockNowMs() - start, 2000u);
  std::vector<std::string> edges, expected;
  // The expected edges are 5, 15, …, 1005: that is 101 edges, or 100 moves of 20 ms each, which
  // matches the 2000 ms above.
  for (int left = 5; left <= 1005; left += 10) expected.push_back(std::to_string(left));
  for (const auto& [left, time] : probe.leftEdges) edges.push_back(std::to_string(left));
  EXPECT_TRUE(SameSequence(edges, expected));
  // The check starts at index 2, so the gap between the probe's own first sample and the first
  // move is not timed.
  for (size_t i = 2; i < probe.leftEdges.size(); ++i) {
    uint64_t gap = probe.leftEdges[i].second - probe.leftEdges[i - 1].second;
    EXPECT_NEAR(static_cast<double>(gap), 20.0, 1.0) << "before left edge " << probe.leftEdges[i].first;
  }
  EXPECT_EQ(Form().Width(), 710);
}

TEST_F(LoginWatcherTest, SlideFromAThousandMakesOneMove) {
  // A start at 1000 or beyond still makes exactly one move of 10 px, taking one 20 ms step.
  for (int from : {1000, 1200}) {
    Control("列表框").SetLeft(from);
    uint64_t start = platform::ClockNowMs();
    PostLoginThread();
    EXPECT_EQ(Control("列表框").Left(), from + 10);
    EXPECT_EQ(platform::ClockNowMs() - start, 20u);
  }
}

std::atomic<bool> slideEnded{false};
void SlideThenMark() {
  PostLoginThread();
  slideEnded.store(true);
}

// The user closes the window while the browser slides: the slide ends with the window
// and touches nothing of it.
TEST_F(LoginWatcherTest, ClosingTheWindowDuringTheSlideEndsTheSlide) {
  slideEnded.store(false);
  PreparePostLoginSlide();
  // The slide runs on another thread, so this thread can destroy the window while the slide is
  // under way.
  ASSERT_TRUE(services::StartThread(SlideThenMark));
  ASSERT_TRUE(RunUntil([&] { return Control("列表框").Left() >= 300; }, 1500));
  DestroyMainWindow();
  EXPECT_FALSE(ui::HasMainForm());
  RunFor(2500);
  // The slide's thread returned: PostLoginThread ended after the window went away.
  EXPECT_TRUE(slideEnded.load());
}

}  // namespace
}  // namespace promo_testing
