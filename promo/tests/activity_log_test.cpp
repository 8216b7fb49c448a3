// The progress log: every line is the date-time text immediately followed by the message.
#include "promo/activity_log.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/clock.h"
#include "promo_fixture.h"
#include "services/records.h"

namespace promo_testing {
namespace {

using ActivityLogTest = PromoScenario;

TEST_F(ActivityLogTest, LineIsDateTimeTextFollowedByTheMessage) {
  const std::vector<std::string> messages = {":软件启动成功.....", ":开始对ID 7 进行推广操作....", "", "no colon",
                                             ": leading blank"};
  std::vector<std::string> expected;
  for (const std::string& message : messages) {
    // Program time stands still between these two calls on the virtual clock.
    expected.push_back(platform::LocalDateTimeText() + message);
    ActivityLog.append(message);
    RunFor(1500);  // the next line carries a later time
  }
  std::vector<std::string> lines;
  for (int i = 0; i < List("记录列表框").Count(); ++i) lines.push_back(List("记录列表框").Item(i));
  EXPECT_TRUE(SameSequence(lines, expected, Utf8));
  EXPECT_NE(lines[0].substr(0, 19), lines[1].substr(0, 19));
  EXPECT_EQ(List("记录列表框").Selection(), -1);  // appending selects nothing
}

TEST_F(ActivityLogTest, AThousandAppendsKeepAThousandLinesInOrder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    std::string message = ":第" + std::to_string(i) + "行";
    expected.push_back(message);
    ActivityLog.append(message);
  }
  EXPECT_EQ(List("记录列表框").Count(), 1000);
  EXPECT_TRUE(SameSequence(LogMessages(), expected, Utf8));
}

// Run only as the child of the test below, with PROMO_LOG_STDOUT=1.
TEST_F(ActivityLogTest, DISABLED_ChildAppendsTwoLines) {
  ActivityLog.append(":软件启动成功.....");
  ActivityLog.append(":开始对ID 3 进行推广操作....");
}

TEST_F(ActivityLogTest, LinesGoToStandardOutputInUtf8WhenAsked) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  std::string command = std::string("PROMO_LOG_STDOUT=1 '") + self +
                        "' --gtest_also_run_disabled_tests "
                        "--gtest_filter=ActivityLogTest.DISABLED_ChildAppendsTwoLines 2>/dev/null";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::vector<std::string> lines;
  char buffer[1024];
  static const std::regex logLine(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(:.*)\n$)");
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
    std::cmatch match;
    if (std::regex_match(buffer, match, logLine)) lines.push_back(match[1].str());
  }
  EXPECT_EQ(pclose(child), 0);
  EXPECT_TRUE(SameSequence(lines, {U8(u8":软件启动成功....."), U8(u8":开始对ID 3 进行推广操作....")}));
}

}  // namespace
}  // namespace promo_testing

namespace promo_testing {
namespace {

// Each line also goes, as UTF-8, to the day's record file, where it outlives the window.
TEST_F(ActivityLogTest, LinesAreKeptInTheDaysRecordFile) {
  char pattern[] = "/tmp/promo-records-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  std::string folder = pattern;
  services::KeepRecordsIn(folder);
  std::string first = platform::LocalDateTimeText() + ":软件启动成功.....";
  ActivityLog.append(":软件启动成功.....");
  ActivityLog.append(":开始对ID 3 进行推广操作....");
  std::string second = platform::LocalDateTimeText() + ":开始对ID 3 进行推广操作....";
  services::KeepRecordsIn("");
  std::ifstream file(folder + "/" + services::ProgressRecordName(first.substr(0, 10)), std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), Utf8(first) + "\n" + Utf8(second) + "\n");
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
}  // namespace promo_testing
