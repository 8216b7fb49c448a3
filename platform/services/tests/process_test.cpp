// The process list, termination and the own executable.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "child_process.h"
#include "services/process_end.h"
#include "services/processes.h"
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

// Where the kernel has no pidfd_open (a filter refuses it here, as an older kernel
// would), the listed process is still ended: its start time, executable and account
// are checked again right before the signal.
TEST_F(Sleepers, TerminateListedWorksWithoutPidfdOpen) {
  pid_t pid = Start("Product.exe");
  auto list = services::ListProcesses();
  auto found = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.processId == static_cast<uint32_t>(pid); });
  ASSERT_NE(found, list.end());
  const services::ProcessInfo listed = *found;
  auto result = testing_support::RunInChild([&] {
    // pidfd_open and pidfd_send_signal answer ENOSYS, as on a kernel before 5.3.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pidfd_open, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pidfd_send_signal, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      std::printf("no filter");
      _exit(0);
    }
    bool refused = syscall(__NR_pidfd_open, getpid(), 0) < 0 && errno == ENOSYS;
    services::ProcessInfo otherStart = listed;
    otherStart.startTime += 1;
    bool wrongOne = services::TerminateListedProcess(otherStart);
    std::printf("%d %d %d", refused, wrongOne, services::TerminateListedProcess(listed));
    std::fflush(nullptr);
    _exit(0);
  });
  EXPECT_EQ(result.output, "1 0 1");
  EXPECT_EQ(Reap(pid), SIGKILL);
}

// Even root lists only its own account's processes.
TEST_F(Sleepers, AnotherAccountsProcessesAreNotListed) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << "); CI runs as root";
  pid_t other = sleepers_.StartAs("Product.exe", 65534, 65534, 30);
  ASSERT_GT(other, 0);
  auto list = services::ListProcesses();
  auto listed = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.processId == static_cast<uint32_t>(other); });
  EXPECT_EQ(listed, list.end());
  services::ProcessInfo forged{static_cast<uint32_t>(other), "Product.exe", 0};
  std::string stat;
  {
    FILE* f = std::fopen(("/proc/" + std::to_string(other) + "/stat").c_str(), "r");
    char buffer[1024] = {};
    if (f) {
      size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
      stat.assign(buffer, n);
      std::fclose(f);
    }
  }
  // Its true start time: only the account stands between it and the signal.
  size_t end = stat.rfind(')');
  ASSERT_NE(end, std::string::npos);
  const char* at = stat.c_str() + end + 1;
  for (int field = 3; field < 22 && *at; ++field) {
    while (*at == ' ') ++at;
    while (*at && *at != ' ') ++at;
  }
  forged.startTime = std::strtoull(at, nullptr, 10);
  EXPECT_FALSE(services::TerminateListedProcess(forged));
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "another account's process was ended";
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
