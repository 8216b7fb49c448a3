// The marker of cases known to differ under Wine, on Linux with Wine pretended: what
// it makes of a stretch that fails, passes or skips, under Wine and elsewhere.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/known_to_differ_under_wine.h"
#include "testing/under_wine.h"

namespace {

using platform::testing::KnownToDifferUnderWine;
using platform::testing::PretendWine;
using ::testing::TestPartResult;
using ::testing::TestPartResultArray;

enum class Where { Linux, Wine };

// What reaches the test from a marked stretch running body.
void Outcome(Where where, const std::function<void()>& body, TestPartResultArray& results) {
  ::testing::ScopedFakeTestPartResultReporter capture(
      ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
  std::optional<PretendWine> wine;
  if (where == Where::Wine) wine.emplace();
  {
    KnownToDifferUnderWine differs("the system answers otherwise");
    body();
  }
}

TEST(KnownToDifferUnderWineTest, UnderWineAFailureIsSkippedAndAPassFailsTheMarker) {
  struct Case {
    const char* what;
    Where where;
    std::function<void()> body;
    std::vector<TestPartResult::Type> reported;
    std::vector<std::string> saying;  // in the first report, in this order
  } cases[] = {
      {"fails under Wine: skipped with the reason and what Wine gave", Where::Wine,
       [] { EXPECT_EQ(1, 2) << "wine's answer"; }, {TestPartResult::kSkip},
       {"known to differ under Wine", "known_to_differ_test.cpp", "the system answers otherwise", "wine's answer"}},
      {"fails fatally under Wine: skipped", Where::Wine,
       [] {
         ASSERT_TRUE(false);
         ADD_FAILURE() << "not reached";
       },
       {TestPartResult::kSkip}, {"known to differ under Wine"}},
      {"fails twice under Wine: one skip", Where::Wine,
       [] {
         ADD_FAILURE() << "first";
         ADD_FAILURE() << "second";
       },
       {TestPartResult::kSkip}, {"first"}},
      {"passes under Wine: the marker fails", Where::Wine, [] { EXPECT_EQ(1, 1); },
       {TestPartResult::kNonFatalFailure},
       {"now passes under Wine: remove the marker", "the system answers otherwise"}},
      {"skips by itself under Wine: its own skip", Where::Wine, [] { GTEST_SKIP() << "no such device"; },
       {TestPartResult::kSkip}, {"no such device"}},
      {"fails elsewhere: the failure as it is", Where::Linux, [] { ADD_FAILURE() << "the stand-in's answer"; },
       {TestPartResult::kNonFatalFailure}, {"the stand-in's answer"}},
      {"passes elsewhere: nothing", Where::Linux, [] { EXPECT_EQ(1, 1); }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPartResultArray results;
    Outcome(c.where, c.body, results);
    ASSERT_EQ(results.size(), static_cast<int>(c.reported.size()));
    for (int i = 0; i < results.size(); ++i) EXPECT_EQ(results.GetTestPartResult(i).type(), c.reported[i]);
    if (c.saying.empty()) continue;
    std::string message = results.GetTestPartResult(0).message();
    size_t at = 0;
    for (const std::string& part : c.saying) {
      at = message.find(part, at);
      EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in order in: " << message;
      if (at == std::string::npos) break;
    }
  }
}

TEST(KnownToDifferUnderWineTest, WhatFollowsTheMarkedStretchCountsAgain) {
  TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter capture(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    PretendWine wine;
    {
      KnownToDifferUnderWine differs("known");
      ADD_FAILURE() << "inside";
    }
    ADD_FAILURE() << "after";
  }
  ASSERT_EQ(results.size(), 2);
  EXPECT_TRUE(results.GetTestPartResult(0).skipped());
  EXPECT_TRUE(results.GetTestPartResult(1).failed());
  EXPECT_NE(std::string(results.GetTestPartResult(1).message()).find("after"), std::string::npos);
  EXPECT_FALSE(platform::testing::UnderWine()) << "the pretence ends with its scope";
}

}  // namespace
