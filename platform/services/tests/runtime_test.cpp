// Default browser, threads, random numbers, date-time text, diagnostics, orderly end.
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "child_process.h"
#include "platform/clock.h"
#include "services/diagnostics.h"
#include "services/environment.h"
#include "services/process_end.h"
#include "services/processes.h"
#include "services/random.h"
#include "services/threads.h"
#include "services/web_browser.h"
#include "win/kernel.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// A recording opener: writes its argument count and each argument on a line of its own.
class RecordingOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/services-opener-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
    script_ = folder_ + "/opener.sh";
    record_ = folder_ + "/record.txt";
    std::ofstream(script_) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                           << record_ << ".tmp'\nmv '" << record_ << ".tmp' '" << record_ << "'\n";
    chmod(script_.c_str(), 0755);
    setenv("PROMO_BROWSER_OPENER", script_.c_str(), 1);
    // Started by root the opener runs as the account that started the program: as
    // root, the tests are a sudo of the unprivileged account "nobody" (65534), which
    // may then reach the script and write its record.
    unsetenv("PKEXEC_UID");
    if (geteuid() == 0) {
      setenv("SUDO_UID", "65534", 1);
      chmod(folder_.c_str(), 0777);
    }
  }
  void TearDown() override {
    unsetenv("PROMO_BROWSER_OPENER");
    unsetenv("SUDO_UID");
    unsetenv("PKEXEC_UID");
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // The opener runs beside the program; wait (boundedly) for its record.
  std::string Record() {
    for (int i = 0; i < 5000 && access(record_.c_str(), F_OK) != 0; ++i) usleep(1000);
    return ReadText(record_);
  }
  std::string folder_, script_, record_;
};

TEST_F(RecordingOpener, AddressIsOneArgumentWhateverItHolds) {
  const std::string address = "http://vendor.example/a b;touch x$(id)`id`&c=1|d";
  EXPECT_TRUE(services::OpenInDefaultBrowser(address));
  EXPECT_EQ(Record(), "1\n" + address + "\n");
  EXPECT_NE(access((folder_ + "/x").c_str(), F_OK), 0);
}

TEST_F(RecordingOpener, ProgramTextIsHandedOnAsUtf8) {
  EXPECT_TRUE(services::OpenInDefaultBrowser("http://vendor.example/\xB2\xE2\xCA\xD4"));
  EXPECT_EQ(Record(), "1\nhttp://vendor.example/\xE6\xB5\x8B\xE8\xAF\x95\n");
}

// The addresses come from the vendor's configuration file: only web pages are opened;
// anything else is said in one line and never reaches the opener.
TEST_F(RecordingOpener, OnlyWebAddressesAreOpened) {
  const std::pair<std::string, bool> cases[] = {
      {"HTTPS://vendor.example/sm.html", true},
      {"Http://vendor.example/", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"ms-settings:privacy", false},
      {"smb://host/share", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"/usr/bin/xterm", false},
      {"vendor.example/sm.html", false},
      {" http://vendor.example/", false},
      {"http://vendor.example/\n--help", false},
  };
  for (const auto& [address, opened] : cases) {
    SCOPED_TRACE(address);
    unlink(record_.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(services::OpenInDefaultBrowser(address), opened);
    std::string said = ::testing::internal::GetCapturedStderr();
    if (opened) {
      EXPECT_EQ(Record(), "1\n" + address + "\n");
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(access(record_.c_str(), F_OK), 0) << "the opener was started";
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find("not opened"), std::string::npos) << said;
    }
  }
}

TEST_F(RecordingOpener, RefusesWhatCannotBeOpened) {
  EXPECT_FALSE(services::OpenInDefaultBrowser("--version"));
  setenv("PROMO_BROWSER_OPENER", (folder_ + "/no-such-opener").c_str(), 1);
  EXPECT_FALSE(services::OpenInDefaultBrowser("http://vendor.example/"));
}

// Started by root, the opener (and the browser it starts) runs as the account that
// started the program, with that account's home, or not at all.
TEST_F(RecordingOpener, AsRootTheOpenerRunsAsTheAccountThatStartedTheProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << "); CI runs as root";
  const std::string who = folder_ + "/who.txt";
  std::ofstream(script_) << "#!/bin/sh\necho \"$(id -u) $(id -g) $HOME\" > '" << who << ".tmp'\nmv '" << who
                         << ".tmp' '" << who << "'\n";
  chmod(script_.c_str(), 0755);
  for (const char* setting : {"SUDO_UID", "PKEXEC_UID"}) {
    SCOPED_TRACE(setting);
    unsetenv("SUDO_UID");
    unsetenv("PKEXEC_UID");
    setenv(setting, "65534", 1);
    unlink(who.c_str());
    EXPECT_TRUE(services::OpenInDefaultBrowser("http://vendor.example/"));
    for (int i = 0; i < 5000 && access(who.c_str(), F_OK) != 0; ++i) usleep(1000);
    EXPECT_EQ(ReadText(who), "65534 65534 /nonexistent\n");
  }
}

TEST_F(RecordingOpener, AsRootWithoutTheStartingAccountNothingIsOpenedAndThatIsSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << "); CI runs as root";
  for (const char* uid : {"", "0", "not-a-number"}) {
    SCOPED_TRACE(uid);
    auto result = testing_support::RunInChild([&] {
      if (*uid) setenv("SUDO_UID", uid, 1);
      else unsetenv("SUDO_UID");
      std::printf("opened: %d\n", services::OpenInDefaultBrowser("http://vendor.example/"));
      std::fflush(nullptr);
      _exit(0);
    });
    EXPECT_NE(result.output.find("opened: 0\n"), std::string::npos) << result.output;
    // One line says why.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 2) << result.output;
    EXPECT_NE(result.output.find("root"), std::string::npos) << result.output;
    usleep(300000);
    EXPECT_NE(access(record_.c_str(), F_OK), 0) << "the opener ran as root";
  }
}

std::atomic<int> threadRuns{0};

TEST(StartThread, RunsTheRoutineBesideTheCaller) {
  EXPECT_FALSE(services::StartThread(nullptr));
  ASSERT_TRUE(services::StartThread([] { threadRuns.fetch_add(1); }));
  for (int i = 0; i < 5000 && threadRuns.load() == 0; ++i) usleep(1000);
  EXPECT_EQ(threadRuns.load(), 1);
}

HANDLE sleeperDone = nullptr;

// The thread takes part in the virtual clock: its 10-second sleep costs no real time
// and ends when program time reaches it.
TEST(StartThread, ThreadTakesPartInTheVirtualClock) {
  platform::SetClockMode(platform::ClockMode::Virtual);
  sleeperDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  uint64_t started = platform::ClockNowMs();
  ASSERT_TRUE(services::StartThread([] {
    Sleep(10000);
    SetEvent(sleeperDone);
  }));
  EXPECT_EQ(WaitForSingleObject(sleeperDone, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(platform::ClockNowMs() - started, 10000u);
  CloseHandle(sleeperDone);
  platform::ResetClock();
}

TEST(Random, UniformOverBothBoundsIncluded) {
  services::ReseedRandom();
  struct Case {
    int low, high;
  } cases[] = {{0, 3}, {5, 5}, {-2, 2}, {9, 7}};
  for (const Case& c : cases) {
    std::set<int> seen;
    int lo = std::min(c.low, c.high), hi = std::max(c.low, c.high);
    for (int i = 0; i < 2000; ++i) {
      int value = services::RandomBetween(c.low, c.high);
      ASSERT_GE(value, lo);
      ASSERT_LE(value, hi);
      seen.insert(value);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), hi - lo + 1) << c.low << ".." << c.high;
  }
}

TEST(DateTimeText, ShapedForTheProgressLog) {
  EXPECT_TRUE(std::regex_match(platform::LocalDateTimeText(),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
      << platform::LocalDateTimeText();
}

TEST(Diagnostics, ProgramTextReachesStandardErrorAsUtf8Lines) {
  auto result = testing_support::RunInChild([] {
    services::DiagnosticOutput("\xB2\xE2\xCA\xD4");
    services::DiagnosticOutput("second\n");
    _exit(0);
  });
  EXPECT_EQ(result.output, "\xE6\xB5\x8B\xE8\xAF\x95\nsecond\n");
}

int endRoutineCalls = 0;
void PlainRoutine() { std::printf("released %d|", ++endRoutineCalls); }
void RecursingRoutine() {
  std::printf("released %d|", ++endRoutineCalls);
  services::EndProgram(5);  // an end asked for inside the routine does not run it again
}

// The end routine runs once, then the process exits with the code; output is kept.
TEST(OrderlyEnd, RoutineRunsOnceThenTheProcessExitsWithTheCode) {
  struct Case {
    void (*routine)();
    int code;
    int expectedCode;
    std::string output;
  } cases[] = {
      {PlainRoutine, 0, 0, "before|released 1|"},
      {PlainRoutine, 7, 7, "before|released 1|"},
      {RecursingRoutine, 0, 5, "before|released 1|"},
      {nullptr, 3, 3, "before|"},
  };
  for (const Case& c : cases) {
    auto result = testing_support::RunInChild([&c] {
      services::RegisterEndRoutine(c.routine);
      std::printf("before|");
      services::EndProgram(c.code);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, c.expectedCode);
    EXPECT_EQ(result.output, c.output);
  }
}

void MarkCleanup() { std::printf("cleanup|"); }
void SecondCleanup() { std::printf("second|"); }

// The clean-ups run once however the process ends: the orderly end (after its
// routine), the process terminating itself, and each end signal, which then ends it.
TEST(EndCleanups, RunAtEveryEnd) {
  auto orderly = testing_support::RunInChild([] {
    services::RegisterEndRoutine([] { std::printf("routine|"); });
    services::AddEndCleanup(MarkCleanup);
    services::AddEndCleanup(MarkCleanup);  // once, however often added
    services::EndProgram(0);
  });
  EXPECT_EQ(orderly.output, "routine|cleanup|");

  auto terminated = testing_support::RunInChild([] {
    services::AddEndCleanup(MarkCleanup);
    services::AddEndCleanup(SecondCleanup);
    services::RemoveEndCleanup(SecondCleanup);
    services::TerminateProcessByName(services::OwnExecutableName());
  });
  EXPECT_EQ(terminated.signal, SIGKILL);
  EXPECT_EQ(terminated.output, "cleanup|");

  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    auto signalled = testing_support::RunInChild([signal] {
      services::CatchEndSignals();
      services::AddEndCleanup([] {
        std::printf("cleanup|");
        std::fflush(stdout);
      });
      kill(getpid(), signal);
      for (;;) pause();
    });
    EXPECT_FALSE(signalled.exited) << signal;
    EXPECT_EQ(signalled.signal, signal);
    EXPECT_EQ(signalled.output, "cleanup|") << signal;
  }
}

TEST(EndCleanups, ChildrenGetNoSecret) {
  setenv("PROMO_CONFIG_PASSWORD", "s3cret", 1);
  setenv("PROMO_CONFIG_PASSWORDS_NOT", "kept", 1);
  auto environment = services::EnvironmentForChildren();
  unsetenv("PROMO_CONFIG_PASSWORD");
  unsetenv("PROMO_CONFIG_PASSWORDS_NOT");
  for (const auto& entry : environment) EXPECT_EQ(entry.find("s3cret"), std::string::npos) << entry;
  EXPECT_NE(std::find(environment.begin(), environment.end(), "PROMO_CONFIG_PASSWORDS_NOT=kept"), environment.end());
}

}  // namespace
