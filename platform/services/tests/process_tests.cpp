// The process list, termination and the own executable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "child_process.h"
#include "services/services.h"
#include "testing/sleeper_processes.h"

namespace {

// Copies of a sleeping program under chosen names, started and reaped by the test.
class Sleepers : public ::testing::Test {
 protected:
  pid_t Start(const std::string& utf8Name) {
    pid_t pid = sleepers_.Start(utf8Name, 30);
    EXPECT_GT(pid, 0) << "cannot start " << utf8Name;
    return pid;
  }
  int Reap(pid_t pid) { return sleepers_.Reap(pid); }

  testing_support::SleeperProcesses sleepers_;
};

TEST_F(Sleepers, ListNamesExecutablesWithoutFolderInProgramText) {
  pid_t plain = Start("Product.exe");
  pid_t chinese = Start("\xE6\xB5\x8B\xE8\xAF\x95.exe");  // "测试.exe" in UTF-8
  auto list = services::ListProcesses();
  auto find = [&](pid_t pid) {
    return std::find_if(list.begin(), list.end(), [&](auto& p) { return p.processId == static_cast<uint32_t>(pid); });
  };
  ASSERT_NE(find(plain), list.end());
  EXPECT_EQ(find(plain)->exeName, "Product.exe");
  ASSERT_NE(find(chinese), list.end());
  EXPECT_EQ(find(chinese)->exeName, "\xB2\xE2\xCA\xD4.exe");  // the same name in GBK
  ASSERT_NE(find(getpid()), list.end());
  EXPECT_EQ(find(getpid())->exeName, "services_tests");
  EXPECT_EQ(services::OwnExecutableName(), "services_tests");
  EXPECT_EQ(services::OwnProcessId(), static_cast<uint32_t>(getpid()));
}

TEST_F(Sleepers, TerminateByIdEndsThatProcessOnly) {
  pid_t first = Start("Product.exe");
  pid_t second = Start("Product.exe");
  EXPECT_TRUE(services::TerminateProcessById(first));
  EXPECT_EQ(Reap(first), SIGKILL);
  EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the other instance runs on";
  EXPECT_FALSE(services::TerminateProcessById(0));
}

TEST_F(Sleepers, TerminateByOtherNameEndsTheProcessFoundByIt) {
  // The name carries the test's identifier: no other process can hold it.
  std::string name = "Other" + std::to_string(getpid()) + ".exe";
  pid_t other = Start(name);
  services::TerminateProcessByName(name);
  EXPECT_EQ(Reap(other), SIGKILL);
}

// Terminating by the own name ends this process at once, never an earlier instance of
// the same name, and runs no end routine; what was printed is not lost.
TEST_F(Sleepers, TerminateByOwnNameEndsThisProcessOnly) {
  pid_t earlier = Start("services_tests");
  auto result = testing_support::RunInChild([] {
    services::RegisterEndRoutine([] { std::printf("end routine ran\n"); });
    std::printf("said before");
    services::TerminateProcessByName(services::OwnExecutableName());
    std::printf("still alive\n");
  });
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.output, "said before");
  EXPECT_EQ(waitpid(earlier, nullptr, WNOHANG), 0) << "the earlier instance was not touched";
}

// The guard's termination: only the process as it was listed. An identifier whose
// start time or executable is not the listed one is left alone.
TEST_F(Sleepers, TerminateListedEndsOnlyTheProcessAsListed) {
  pid_t pid = Start("Product.exe");
  auto list = services::ListProcesses();
  auto found = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.processId == static_cast<uint32_t>(pid); });
  ASSERT_NE(found, list.end());
  ASSERT_GT(found->startTime, 0u);
  services::ProcessInfo otherStart = *found, otherName = *found;
  otherStart.startTime += 1;  // a process that started later under the same identifier
  otherName.exeName = "Other.exe";
  EXPECT_FALSE(services::TerminateListedProcess(otherStart));
  EXPECT_FALSE(services::TerminateListedProcess(otherName));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "still running";
  EXPECT_TRUE(services::TerminateListedProcess(*found));
  EXPECT_EQ(Reap(pid), SIGKILL);
  EXPECT_FALSE(services::TerminateListedProcess(*found));  // gone
}

// Names come from the executable alone: a command line names nothing (whoever starts
// a process chooses it), and kernel threads, which have no executable, are not listed.
TEST_F(Sleepers, NamesComeFromTheExecutableNeverFromTheCommandLine) {
  pid_t disguised = fork();
  if (disguised == 0) {
    execl("/bin/sleep", "Product.exe", "30", static_cast<char*>(nullptr));
    _exit(97);
  }
  for (int i = 0; i < 2000; ++i) {
    char target[256] = {};
    if (readlink(("/proc/" + std::to_string(disguised) + "/exe").c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).find("sleep") != std::string::npos)
      break;
    usleep(1000);
  }
  auto list = services::ListProcesses();
  for (const auto& p : list) {
    EXPECT_NE(p.exeName, "Product.exe") << p.processId;
    EXPECT_NE(p.exeName, "kthreadd") << p.processId;
  }
  kill(disguised, SIGKILL);
  waitpid(disguised, nullptr, 0);
}

}  // namespace
