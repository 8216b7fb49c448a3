// The single-instance guard with real processes running under the product's name.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "app/instance_guard.h"
#include "services/process_end.h"
#include "services/processes.h"
#include "shell_test_support.h"
#include "testing/sleeper_processes.h"

namespace {

// The question asked once per earlier instance found, as the scripted box prints it with flags 4,
// Yes and No.
const std::string kQuestion = "BOX 4|程序已运行|程序已经运行，是否关闭前一个进程\n";

// Earlier instances: copies of a sleeping program under chosen names. The product
// name carries the test process's identifier, so parallel tests never meet.
class InstanceGuard : public ::testing::Test {
 protected:
  // A failed start is recorded as a test failure, but the result is still returned.
  pid_t Start(const std::string& exeName) {
    pid_t pid = sleepers_.Start(exeName);
    EXPECT_GT(pid, 0) << "cannot start " << exeName;
    return pid;
  }
  bool Running(pid_t pid) { return sleepers_.Running(pid); }
  // Reap gives the signal that ended the process; SIGKILL means the guard ended it.
  bool Killed(pid_t pid) { return sleepers_.Reap(pid) == SIGKILL; }
  // The position of each process in the platform's list order.
  static std::vector<pid_t> InListOrder(std::vector<pid_t> pids) {
    // Sorts the processes by their place in ListProcesses; a process not listed gets the list's
    // size as its place and sorts last.
    auto list = services::ListProcesses();
    auto position = [&](pid_t pid) {
      return std::find_if(list.begin(), list.end(), [&](auto& p) { return p.processId == uint32_t(pid); }) - list.begin();
    };
    std::sort(pids.begin(), pids.end(), [&](pid_t a, pid_t b) { return position(a) < position(b); });
    return pids;
  }

  // Runs the guard in a child so that an answer of No ends only the child; the answers feed the
  // scripted boxes in order, and the child reports whether its own process is in the recorded list
  // when it goes on.
  testing_support::ChildResult Guard(const std::string& productName, std::deque<int> answers) {
    return testing_support::RunInChild([&] {
      services::RegisterEndRoutine(shell_test::MarkedReleaseAppState);
      shell_test::ScriptMessageBoxes(answers);
      AppState.productName = productName;
      GuardSingleInstance();
      bool listed = std::any_of(AppState.processList.begin(), AppState.processList.end(),
                                [](const ProcessEntry& e) { return e.processId == uint32_t(getpid()); });
      std::printf("GOES ON|%s\n", listed ? "self listed" : "self missing");
      std::fflush(stdout);
      _exit(0);
    });
  }

  // Carries the test process's identifier, so parallel runs never find each other's sleepers.
  std::string product_ = "Product" + std::to_string(getpid());
  testing_support::SleeperProcesses sleepers_;
};

// Yes ends the first listed instance; No to the second question ends this process in order (the
// RELEASED line) while the second instance runs on.
TEST_F(InstanceGuard, YesThenNoEndsTheFirstAndThisOneWhileTheSecondRunsOn) {
  auto order = InListOrder({Start(product_ + ".exe"), Start(product_ + ".exe")});
  auto result = Guard(product_, {IDYES, IDNO});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, kQuestion + kQuestion + "RELEASED\n");
  EXPECT_TRUE(Killed(order[0]));
  EXPECT_TRUE(Running(order[1]));
}

TEST_F(InstanceGuard, YesToEveryQuestionEndsEveryEarlierInstance) {
  pid_t first = Start(product_ + ".exe");
  pid_t second = Start(product_ + ".exe");
  auto result = Guard(product_, {IDYES, IDYES});
  EXPECT_EQ(result.output, kQuestion + kQuestion + "GOES ON|self listed\n");
  EXPECT_TRUE(Killed(first));
  EXPECT_TRUE(Killed(second));
}

TEST_F(InstanceGuard, NoToTheFirstEndsThisOneAndTouchesNothing) {
  pid_t earlier = Start(product_ + ".exe");
  auto result = Guard(product_, {IDNO});
  EXPECT_EQ(result.output, kQuestion + "RELEASED\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(Running(earlier));
}

// Matching is exact and case-sensitive on "<product>.exe": another letter case of the name or
// extension, no extension or an extra suffix is never asked about.
TEST_F(InstanceGuard, OnlyTheExactNameIsFound) {
  std::string lower = product_;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  std::string upper = product_;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  std::vector<pid_t> others = {Start(lower + ".exe"), Start(product_ + ".EXE"), Start(product_),
                               Start(upper + ".exe"), Start(product_ + ".exe.bak")};
  auto result = Guard(product_, {IDYES});
  EXPECT_EQ(result.output, "GOES ON|self listed\n");
  for (pid_t pid : others) EXPECT_TRUE(Running(pid));
}

// Even a program started by root asks about, and ends, only its own account's
// instances: another account's program of the same name is none of its business.
TEST_F(InstanceGuard, AnotherAccountsInstanceIsNeitherAskedAboutNorEnded) {
  // Starting a sleeper under another account needs root.
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << "); CI runs as root";
  pid_t others = sleepers_.StartAs(product_ + ".exe", 65534, 65534);
  ASSERT_GT(others, 0);
  pid_t own = Start(product_ + ".exe");
  auto result = Guard(product_, {IDYES, IDYES});
  // Just one question: the other account's sleeper is skipped, and the second answer stays unused.
  EXPECT_EQ(result.output, kQuestion + "GOES ON|self listed\n");
  EXPECT_TRUE(Killed(own));
  EXPECT_TRUE(Running(others)) << "another account's instance was ended";
}

// An empty product name asks nothing and ends nothing, yet the process list is still recorded with
// this process in it.
TEST_F(InstanceGuard, EmptyProductNameAsksNothing) {
  pid_t earlier = Start(product_ + ".exe");
  auto result = Guard("", {IDYES});
  EXPECT_EQ(result.output, "GOES ON|self listed\n");
  EXPECT_TRUE(Running(earlier));
}

}  // namespace
