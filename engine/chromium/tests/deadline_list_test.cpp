// The reader thread's deadlines: at a tick the due ones run in the order they were
// added and the others wait; work a deadline adds waits for a later tick; one that
// throws is said and the rest still run; at Chromium's end every one runs at once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "deadline_list.h"
#include "dropped_work.h"
#include "said_while.h"

namespace {

using namespace wkechromium;
using Clock = DeadlineList::Clock;

class DeadlineListTest : public ::testing::Test {
 protected:
  // An action that notes its name when it runs.
  std::function<void()> Note(std::string name) {
    return [this, name] { ran.push_back(name); };
  }

  const Clock::time_point start = Clock::now();
  Clock::time_point At(int ms) const { return start + std::chrono::milliseconds(ms); }

  DeadlineList deadlines;
  std::vector<std::string> ran;
};

using Names = std::vector<std::string>;

TEST_F(DeadlineListTest, ATickRunsTheDueInTheirOrderAndKeepsTheRest) {
  deadlines.Add(At(300), Note("c"));
  deadlines.Add(At(100), Note("a"));
  deadlines.Add(At(200), Note("b"));
  deadlines.Add(At(100), Note("a2"));
  struct Step {
    int now;
    Names ran;
  } steps[] = {{50, {}}, {100, {"a", "a2"}}, {150, {}}, {300, {"c", "b"}}, {1000, {}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now);
    ran.clear();
    deadlines.RunDue(At(step.now));
    EXPECT_EQ(ran, step.ran);
  }
}

TEST_F(DeadlineListTest, WorkADeadlineAddsWaitsForALaterTick) {
  deadlines.Add(At(100), [this] {
    ran.push_back("first");
    deadlines.Add(At(100), Note("added"));
  });
  deadlines.RunDue(At(100));
  EXPECT_EQ(ran, Names{"first"});
  deadlines.RunDue(At(100));
  EXPECT_EQ(ran, (Names{"first", "added"}));
}

TEST_F(DeadlineListTest, ADeadlineThatThrowsIsSaidAndTheOthersStillRun) {
  ForgetSaidDrops();
  for (bool atTheEnd : {false, true}) {
    SCOPED_TRACE(atTheEnd ? "at Chromium's end" : "at a tick");
    ran.clear();
    deadlines.Add(At(10), Note("before"));
    deadlines.Add(At(10), [] { throw std::runtime_error("no such view"); });
    deadlines.Add(At(10), Note("after"));
    std::string said = SaidWhile([&] { atTheEnd ? deadlines.RunAll() : deadlines.RunDue(At(10)); });
    EXPECT_EQ(ran, (Names{"before", "after"}));
    if (!atTheEnd) EXPECT_NE(said.find("no such view"), std::string::npos) << said;
  }
}

TEST_F(DeadlineListTest, AtChromiumsEndEveryDeadlineRunsAtOnceAndOnce) {
  deadlines.Add(At(60000), Note("late"));
  deadlines.Add(At(10), Note("soon"));
  deadlines.RunAll();
  EXPECT_EQ(ran, (Names{"late", "soon"}));
  deadlines.RunAll();
  deadlines.RunDue(At(120000));
  EXPECT_EQ(ran, (Names{"late", "soon"}));
}

}  // namespace
