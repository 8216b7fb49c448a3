#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/sequence_comparison.h"

namespace {

using platform::testing::SameSequence;

TEST(SameSequenceTest, NamesTheFirstDifferenceAndListsBothSides) {
  const std::vector<std::string> actual = {"create", "show", "paint"};
  struct Case {
    const char* what;
    std::vector<std::string> expected;
    std::vector<std::string> saying;  // in the failure, in this order
  } cases[] = {
      {"one entry differs", {"create", "hide", "paint"}, {"differ at entry 1", "!! 1:  show", "| hide", "paint"}},
      {"one entry more expected", {"create", "show", "paint", "close"}, {"differ at entry 3", "!! 3:  -", "| close"}},
      {"one entry fewer expected", {"create", "show"}, {"differ at entry 2", "!! 2:  paint", "| -"}},
      {"nothing expected", {}, {"differ at entry 0", "(3 actual, 0 expected)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::AssertionResult result = SameSequence(actual, c.expected);
    ASSERT_FALSE(result);
    std::string message = result.message();
    size_t at = 0;
    for (const std::string& part : c.saying) {
      at = message.find(part, at);
      ASSERT_NE(at, std::string::npos) << "\"" << part << "\" in order in:\n" << message;
    }
  }
  EXPECT_TRUE(SameSequence(actual, actual));
  EXPECT_TRUE(SameSequence({}, {}));
}

TEST(SameSequenceTest, EntriesAreShownThroughTheGivenFunction) {
  ::testing::AssertionResult result =
      SameSequence({"a"}, {"b"}, [](const std::string& entry) { return "<" + entry + ">"; });
  ASSERT_FALSE(result);
  std::string message = result.message();
  EXPECT_NE(message.find("!! 0:  <a>"), std::string::npos) << message;
  EXPECT_NE(message.find("| <b>"), std::string::npos) << message;
}

}  // namespace
