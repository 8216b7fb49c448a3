// The process list, termination and the own executable.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "child_process.h"
#include "services/services.h"

extern char** environ;

namespace {

// Copies of a sleeping program under chosen names, started and reaped by the test.
class Sleepers : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/services-procs-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  pid_t Start(const std::string& utf8Name) {
    std::string path = folder_ + "/" + utf8Name;
    std::ifstream source("/bin/sleep", std::ios::binary);
    std::ofstream(path, std::ios::binary) << source.rdbuf();
    chmod(path.c_str(), 0755);
    char seconds[] = "30";
    char* argv[] = {path.data(), seconds, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    started_.push_back(pid);
    // The exe link names the copy once exec has happened.
    for (int i = 0; i < 5000 && !Execed(pid, path); ++i) usleep(1000);
    return pid;
  }
  static bool Execed(pid_t pid, const std::string& path) {
    char target[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
    return n > 0 && std::string(target, static_cast<size_t>(n)) == path;
  }
  static int Reap(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
  std::string folder_;
  std::vector<pid_t> started_;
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

}  // namespace
