// The records that outlive the window, on the virtual clock: the day's file, a day
// change, the 30-day sweep, the diagnostic record beside it, and a folder that cannot
// be written.
#include <gtest/gtest.h>
#include <functional>
#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "platform/clock.h"
#include "services/diagnostics.h"
#include "services/records.h"
#include "testing/virtual_clock_fixture.h"

namespace {

constexpr uint64_t kDayMs = 24ULL * 60 * 60 * 1000;

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Today() { return platform::LocalDateTimeText().substr(0, 10); }

// XDG_STATE_HOME for a while; the one before comes back.
class ScopedStateHome {
 public:
  explicit ScopedStateHome(const std::string& folder) {
    const char* old = std::getenv("XDG_STATE_HOME");
    had = old != nullptr;
    if (old) previous = old;
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
  }
  ~ScopedStateHome() { had ? setenv("XDG_STATE_HOME", previous.c_str(), 1) : unsetenv("XDG_STATE_HOME"); }

 private:
  bool had = false;
  std::string previous;
};

class Records : public platform::testing::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    char pattern[] = "/tmp/services-records-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root = pattern;
    folder = root + "/state/推广助手/logs";
  }
  void TearDown() override {
    services::KeepRecordsIn("");
    std::system(("chmod -R u+w '" + root + "'; rm -rf '" + root + "'").c_str());
    VirtualClockTest::TearDown();
  }
  std::string File(const std::string& name) { return folder + "/" + name; }

  std::string root;
  std::string folder;
};

TEST(RecordFolder, FollowsTheBaseDirectoryOfStateAndTheProduct) {
  struct Case {
    const char* stateHome;  // nullptr: not set
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/state", "/home/a", "/x/state/\xE6\x8E\xA8\xE5\xB9\xBF/logs"},  // product "推广" in UTF-8
      {nullptr, "/home/a", "/home/a/.local/state/\xE6\x8E\xA8\xE5\xB9\xBF/logs"},
      {"relative/ignored", "/home/a", "/home/a/.local/state/\xE6\x8E\xA8\xE5\xB9\xBF/logs"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    auto result = testing_support::RunInChild([&] {
      c.stateHome ? setenv("XDG_STATE_HOME", c.stateHome, 1) : unsetenv("XDG_STATE_HOME");
      c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
      std::printf("%s", services::UserLogFolder("\xCD\xC6\xB9\xE3").c_str());  // "推广" in GBK
      std::fflush(stdout);
      _exit(0);
    });
    EXPECT_EQ(result.output, c.expected) << (c.stateHome ? c.stateHome : "(unset)");
  }
}

TEST_F(Records, LinesGoToTheFileOfTheirDayAsUtf8AndANewDayStartsANewFile) {
  services::KeepRecordsIn(folder);
  std::string first = Today();
  services::RecordProgressLine(platform::LocalDateTimeText() + ":\xC8\xED\xBC\xFE\xC6\xF4\xB6\xAF");  // ":软件启动"
  services::RecordProgressLine(platform::LocalDateTimeText() + ":second");
  std::string text = ReadText(File(first + ".log"));
  EXPECT_EQ(text.find(first), 0u) << text;
  EXPECT_NE(text.find(":\xE8\xBD\xAF\xE4\xBB\xB6\xE5\x90\xAF\xE5\x8A\xA8\n"), std::string::npos) << text;
  EXPECT_NE(text.find(":second\n"), std::string::npos) << text;

  platform::AdvanceClock(kDayMs);
  std::string second = Today();
  ASSERT_NE(first, second);
  services::RecordProgressLine(platform::LocalDateTimeText() + ":next day");
  EXPECT_EQ(ReadText(File(first + ".log")), text) << "the earlier day's file is left as it was";
  EXPECT_EQ(ReadText(File(second + ".log")).find(second), 0u);
  EXPECT_NE(ReadText(File(second + ".log")).find(":next day\n"), std::string::npos);
}

TEST_F(Records, DiagnosticOutputIsKeptBesideTheProgressLog) {
  services::KeepRecordsIn(folder);
  services::DiagnosticOutput("the engine said something");
  std::string text = ReadText(File(Today() + ".diagnostic.log"));
  EXPECT_EQ(text.find(Today() + " "), 0u) << text;
  EXPECT_NE(text.find(" the engine said something\n"), std::string::npos) << text;
  EXPECT_FALSE(Exists(File(Today() + ".log"))) << "diagnostics stay out of the progress log";
}

// Files of days more than 30 days back go, at the start and at each change of day;
// younger ones and files that are not records stay.
TEST_F(Records, RecordsOlderThanThirtyDaysAreRemoved) {
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  auto dayBefore = [](uint64_t days) {
    time_t seconds = static_cast<time_t>((platform::ClockWallMs() - static_cast<int64_t>(days * kDayMs)) / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[16];
    strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text);
  };
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {
      {dayBefore(31) + ".log", false},
      {dayBefore(31) + ".diagnostic.log", false},
      {dayBefore(400) + ".log", false},
      {dayBefore(30) + ".log", true},
      {dayBefore(1) + ".diagnostic.log", true},
      {dayBefore(400) + ".txt", true},
      {"notes.log", true},
  };
  for (const Case& c : cases) std::ofstream(File(c.name)) << "old\n";
  services::KeepRecordsIn(folder);
  for (const Case& c : cases) EXPECT_EQ(Exists(File(c.name)), c.kept) << c.name;

  // A run that goes on into the next day sweeps once more: the 30-day-old file is 31 now.
  platform::AdvanceClock(kDayMs);
  services::RecordProgressLine("x");
  EXPECT_FALSE(Exists(File(cases[3].name)));
  EXPECT_TRUE(Exists(File(cases[4].name)));
}

// Run in a child, whose standard error is read: the notice comes once and the appends
// never fail the caller.
TEST_F(Records, AFolderThatCannotBeMadeIsSaidOnceAndStopsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root makes folders anywhere";
  std::string locked = root + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  std::string inside = locked + "/logs";
  auto result = testing_support::RunInChild([&] {
    services::KeepRecordsIn(inside);
    for (int i = 0; i < 3; ++i) services::RecordProgressLine("line");
    services::DiagnosticOutput("after");
    std::printf("|went on|");
    std::fflush(stdout);
    _exit(0);
  });
  EXPECT_NE(result.output.find("|went on|"), std::string::npos) << result.output;
  size_t first = result.output.find(inside);
  ASSERT_NE(first, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(inside, first + 1), std::string::npos) << "said more than once:\n" << result.output;
  EXPECT_NE(result.output.find("after\n"), std::string::npos) << result.output;
}

// A folder in the place of the day's file: the folder is there, the file cannot be
// written (for root too).
TEST_F(Records, AFileThatCannotBeWrittenIsSaidOnceAndStopsNothing) {
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "/" + Today() + ".log'").c_str()), 0);
  auto result = testing_support::RunInChild([&] {
    services::KeepRecordsIn(folder);
    services::RecordProgressLine("one");
    services::RecordProgressLine("two");
    services::DiagnosticOutput("said");
    std::printf("|went on|");
    std::fflush(stdout);
    _exit(0);
  });
  EXPECT_NE(result.output.find("|went on|"), std::string::npos) << result.output;
  size_t notice = result.output.find("cannot be written");
  ASSERT_NE(notice, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("cannot be written", notice + 1), std::string::npos) << result.output;
  // The diagnostic record beside it is another file: it is kept.
  EXPECT_NE(ReadText(File(Today() + ".diagnostic.log")).find(" said\n"), std::string::npos);
}

// Started as root with another account's state folder (sudo -E): root keeps its records
// in its own state folder, and says so in one line.
TEST(RecordFolder, AsRootAStateFolderNotRootsOwnIsNotUsedAndThatIsSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << "); CI runs as root";
  char pattern[] = "/tmp/services-state-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string state = pattern;
  const std::string own = std::string(getpwuid(0)->pw_dir) + "/.local/state/";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string given;  // XDG_STATE_HOME
  } cases[] = {
      {"another account's folder", [&] { ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0); }, state},
      {"root's, but others may write in it",
       [&] {
         ASSERT_EQ(chown(state.c_str(), 0, 0), 0);
         ASSERT_EQ(chmod(state.c_str(), 0777), 0);
       },
       state},
      {"missing, in another account's folder",
       [&] { ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0); }, state + "/.local/state"},
      {"a link to root's own folder",
       [&] {
         ASSERT_EQ(chown(state.c_str(), 0, 0), 0);
         ASSERT_EQ(chmod(state.c_str(), 0700), 0);
         ASSERT_EQ(mkdir((state + "/real").c_str(), 0700), 0);
         ASSERT_EQ(symlink("real", (state + "/link").c_str()), 0);
       },
       state + "/link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const std::string& given = c.given;
    auto result = testing_support::RunInChild([&] {
      setenv("XDG_STATE_HOME", given.c_str(), 1);
      std::printf("|%s|\n", services::UserLogFolder("\xCD\xC6\xB9\xE3").c_str());  // "推广" in GBK
      std::fflush(stdout);
      _exit(0);
    });
    EXPECT_NE(result.output.find("|" + own + "\xE6\x8E\xA8\xE5\xB9\xBF/logs|"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("|" + state), std::string::npos) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 2) << result.output;
    EXPECT_NE(result.output.find("is not root's own"), std::string::npos) << result.output;
  }
  std::system(("rm -rf '" + state + "'").c_str());
}

// As root, inside root's own state folder: a link in the place of a folder, or a folder
// another account may change, is not gone through; nothing is written or removed
// outside (a dated record file there stays).
TEST_F(Records, AsRootNoFolderOfTheRecordsIsALinkOrAnotherAccounts) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << "); CI runs as root";
  const std::string victim = root + "/victim";
  const std::string old = "2000-01-01.log";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string watched;  // the folder nothing may be written to or removed from
  } cases[] = {
      {"logs is a link", [&] { ASSERT_EQ(symlink(victim.c_str(), (root + "/state/推广/logs").c_str()), 0); }, victim},
      {"the product's folder is a link",
       [&] {
         ASSERT_EQ(mkdir((victim + "/logs").c_str(), 0700), 0);
         std::ofstream(victim + "/logs/" + old) << "old\n";
         ASSERT_EQ(symlink(victim.c_str(), (root + "/state/推广").c_str()), 0);
       },
       victim + "/logs"},
      {"logs is another account's",
       [&] {
         ASSERT_EQ(mkdir((root + "/state/推广/logs").c_str(), 0700), 0);
         std::ofstream(root + "/state/推广/logs/" + old) << "old\n";
         ASSERT_EQ(chown((root + "/state/推广/logs").c_str(), 65534, 65534), 0);
       },
       root + "/state/推广/logs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services::KeepRecordsIn("");
    std::system(("rm -rf '" + root + "/state' '" + victim + "'").c_str());
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    std::ofstream(victim + "/" + old) << "old\n";
    ASSERT_EQ(mkdir((root + "/state").c_str(), 0700), 0);
    if (std::string(c.name) != "the product's folder is a link") ASSERT_EQ(mkdir((root + "/state/推广").c_str(), 0700), 0);
    c.prepare();
    ScopedStateHome home(root + "/state");
    const std::string logs = services::UserLogFolder("\xCD\xC6\xB9\xE3");  // "推广" in GBK
    EXPECT_EQ(logs, root + "/state/推广/logs");
    services::KeepRecordsIn(logs);
    services::RecordProgressLine("line");
    EXPECT_TRUE(Exists(c.watched + "/" + old)) << "an old record outside was removed";
    EXPECT_FALSE(Exists(c.watched + "/" + Today() + ".log")) << "a record was written outside";
  }
}

}  // namespace
