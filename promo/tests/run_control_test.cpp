// The start button: start, pause and resume, and the choice of the city site.
#include "promo/run_control.h"

#include <functional>
#include <set>

#include "platform/clock.h"
#include "promo/app_state.h"
#include "promo_fixture.h"
#include "promo_form.h"
#include "ui/list_box.h"
#include "win/kernel.h"

namespace promo_testing {
namespace {

// Fixture for the start button: a helper that presses it and a snapshot of the four things a press
// changes, so a test can compare the whole state in one assertion.
class RunControlTest : public PromoScenario {
 protected:
  // Calls the button's click handler directly, which is the same handler a real click would run.
  void Press() { Control("开始按钮").onClick(); }

  // The state the button drives, as one comparable row.
  struct State {
    std::string caption;
    bool paused;
    int period;
    bool regionsEnabled;
    // The defaulted comparison checks all four fields one by one, so a change in any of them fails
    // the test.
    bool operator==(const State&) const = default;
  };
  // Reads the button's caption, the paused flag in AppState, the period of the 循环时钟 timer and
  // whether the region list is enabled.
  State Now() {
    return {Control("开始按钮").Caption(), AppState.paused, Timer("循环时钟").Period(),
            Control("区域列表框").Enabled()};
  }
  // Failure messages print through this, since State has no printer; the caption goes through Utf8
  // so that it can be read.
  static std::string Show(const State& s) {
    return Utf8(s.caption) + (s.paused ? " paused" : " running") + " period " + std::to_string(s.period) +
           (s.regionsEnabled ? " regions enabled" : " regions disabled");
  }
};

// The address is the text after the first dash, up to the next dash if there is one, so "a-b-c"
// gives "b". An item with no dash gives an empty address, and so does the empty item. A leading
// dash with no city name still gives the address.
TEST_F(RunControlTest, RegionAddressIsThePieceAfterTheDash) {
  const std::pair<std::string, std::string> cases[] = {
      {"绍兴-http://shaoxing.citybbs.test/", "http://shaoxing.citybbs.test/"},
      {"-http://a.test/", "http://a.test/"},
      {"a-b-c", "b"},
      {"no dash", ""},
      {"", ""},
  };
  for (const auto& [item, address] : cases) EXPECT_EQ(RegionAddress(item), address) << Utf8(item);
}

TEST_F(RunControlTest, StartWithASelectedItem) {
  ui::ListBox& regions = List("区域列表框");
  ASSERT_EQ(regions.Count(), kRegionCount);
  regions.SetSelection(3);
  std::string item = regions.Item(3);
  Press();
  // For an item with a single dash, the address is everything after that dash.
  EXPECT_EQ(AppState.regionUrl, item.substr(item.find('-') + 1));
  EXPECT_EQ(AppState.regionUrl.substr(0, 7), "http://");
  EXPECT_EQ(AppState.regionUrl.back(), '/');
  EXPECT_TRUE(SameSequence(LogMessages(), {":软件启动成功....."}, Utf8));
  // A start sets the pause caption, clears paused, gives the loop timer a period of 1000 and
  // disables the region list.
  EXPECT_EQ(Now(), (State{"暂 停 推 广", false, 1000, false})) << Show(Now());
  // The start handler only sets state; any page loading is left to later timer ticks.
  EXPECT_TRUE(PageCalls().empty()) << "the button loads nothing itself";
}

TEST_F(RunControlTest, StartPauseResumeFollowTheStateTable) {
  List("区域列表框").SetSelection(0);
  const State idle{"开 始 推 广", true, 0, true};
  const State running{"暂 停 推 广", false, 1000, false};
  // Paused differs from idle only in the region list: it stays disabled, so the city cannot be
  // chosen again.
  const State paused{"开 始 推 广", true, 0, false};
  EXPECT_EQ(Now(), idle) << Show(Now());
  struct Step {
    int select;  // item selected before the press; -1: none
    State after;
    const char* line;
  };
  const Step steps[] = {
      {-1, running, ":软件启动成功....."}, {-1, paused, ":软件已暂停....."},
      {5, running, ":软件启动成功....."},   {7, paused, ":软件已暂停....."},
      {-1, running, ":软件启动成功....."},
  };
  std::string city;
  std::vector<std::string> lines;
  for (const Step& step : steps) {
    if (step.select >= 0) List("区域列表框").SetSelection(step.select);
    Press();
    lines.push_back(step.line);
    EXPECT_EQ(Now(), step.after) << Show(Now());
    // The city is captured at the first press. Items 5 and 7, selected later, must not replace it.
    if (city.empty()) city = AppState.regionUrl;
    EXPECT_EQ(AppState.regionUrl, city) << "the city is fixed by the first start";
  }
  // The city kept through the run is that of item 0, the item selected before the first press.
  EXPECT_EQ(city, RegionAddress(List("区域列表框").Item(0)));
  EXPECT_TRUE(SameSequence(LogMessages(), lines, Utf8));
}

// Any caption other than the start caption takes the pause branch. It logs the pause, restores the
// start caption and never chooses a city, so regionUrl stays empty.
TEST_F(RunControlTest, AnyOtherCaptionPauses) {
  Control("开始按钮").SetCaption("something else");
  Press();
  EXPECT_TRUE(SameSequence(LogMessages(), {":软件已暂停....."}, Utf8));
  EXPECT_EQ(Control("开始按钮").Caption(), "开 始 推 广");
  EXPECT_TRUE(AppState.regionUrl.empty());
}

// With nothing selected, the start draws an item. Every draw must be a real item's address, and
// 1500 draws must reach every item, including the first and the last.
TEST_F(RunControlTest, StartWithNothingSelectedCanDrawEveryItem) {
  ui::ListBox& regions = List("区域列表框");
  ASSERT_EQ(regions.Selection(), -1);
  std::set<std::string> addresses;
  for (int i = 0; i < regions.Count(); ++i) addresses.insert(RegionAddress(regions.Item(i)));
  std::set<std::string> drawn;
  for (int draw = 0; draw < 1500; ++draw) {
    // A fresh start each time: no city yet, the idle caption, a later clock.
    AppState.regionUrl.clear();
    Control("开始按钮").SetCaption("开 始 推 广");
    platform::AdvanceClock(7);
    Press();
    ASSERT_EQ(addresses.count(AppState.regionUrl), 1u) << "drew " << AppState.regionUrl;
    drawn.insert(AppState.regionUrl);
  }
  EXPECT_EQ(drawn, addresses);
  EXPECT_EQ(drawn.count(RegionAddress(regions.Item(0))), 1u);
  EXPECT_EQ(drawn.count(RegionAddress(regions.Item(regions.Count() - 1))), 1u);
}

TEST_F(RunControlTest, DrawReachesTheFirstAndTheLastItem) {
  // Items that differ, so that each draw shows which item it took.
  ui::ListBox& regions = List("区域列表框");
  while (regions.Count() > 0) regions.DeleteAt(0);
  // Five items with distinct addresses, so the set of drawn addresses shows exactly which
  // positions the draw reached, both ends included.
  for (int i = 1; i <= 5; ++i) regions.Append("城" + std::to_string(i) + "-http://c" + std::to_string(i) + ".test/");
  std::set<std::string> drawn;
  for (int draw = 0; draw < 300; ++draw) {
    AppState.regionUrl.clear();
    Control("开始按钮").SetCaption("开 始 推 广");
    platform::AdvanceClock(3);
    Press();
    drawn.insert(AppState.regionUrl);
  }
  EXPECT_EQ(drawn, (std::set<std::string>{"http://c1.test/", "http://c2.test/", "http://c3.test/", "http://c4.test/",
                                          "http://c5.test/"}));
}

TEST_F(RunControlTest, HandlersAreWiredOntoTheForm) {
  // A std::function converts to true only when a target has been assigned.
  EXPECT_TRUE(static_cast<bool>(Control("开始按钮").onClick));
  EXPECT_TRUE(static_cast<bool>(Timer("登陆时钟").onTick));
  EXPECT_TRUE(static_cast<bool>(Timer("循环时钟").onTick));
}

}  // namespace
}  // namespace promo_testing

namespace promo_testing {
namespace {

// The thread's standing power request, read the only way Windows offers: by setting
// one and putting the previous one back.
EXECUTION_STATE StandingRequest() {
  // Setting ES_CONTINUOUS alone clears any standing request and returns the previous one. The
  // second call puts that request back, so reading the request leaves it unchanged.
  EXECUTION_STATE previous = SetThreadExecutionState(ES_CONTINUOUS);
  SetThreadExecutionState(previous);
  return previous;
}

// A running promotion keeps the machine awake; a pause and the end let it sleep.
TEST_F(RunControlTest, ARunningPromotionKeepsTheMachineAwake) {
  List("区域列表框").SetSelection(0);
  // Clears any leftover request so that the first step starts from a known state.
  SetThreadExecutionState(ES_CONTINUOUS);  // whatever an earlier test's run left
  constexpr EXECUTION_STATE awake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
  struct Step {
    const char* what;
    std::function<void()> act;
    EXECUTION_STATE after;
  } steps[] = {
      {"start", [&] { Press(); }, awake},
      {"pause", [&] { Press(); }, ES_CONTINUOUS},
      {"resume", [&] { Press(); }, awake},
      {"end", [] { ReleaseAppState(); }, ES_CONTINUOUS},
  };
  // Presses alternate between start and pause because each press follows the caption. After each
  // step, the standing request must be awake while running, and plain continuous after a pause or
  // after ReleaseAppState.
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(StandingRequest(), step.after) << step.what;
  }
}

}  // namespace
}  // namespace promo_testing
