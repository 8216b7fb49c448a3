// The order in which the Chromium child's end signals and reaps: its process group is
// signalled while the leader is still unreaped (a reaped leader's id may already name
// another process group). The system calls of this test program are recorded by
// wrappers of kill, waitpid and waitid that this executable puts before the C library's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "chromium_process.h"

namespace {

std::mutex callLock;
std::vector<std::string> calls;  // guarded by callLock
std::atomic<bool> recording{false};

void Note(const std::string& call) {
  if (!recording) return;
  std::lock_guard<std::mutex> hold(callLock);
  calls.push_back(call);
}

}  // namespace

extern "C" int kill(pid_t target, int signal) {
  int r = static_cast<int>(syscall(SYS_kill, target, signal));
  if (signal != 0) Note("kill " + std::to_string(target) + " " + std::to_string(signal));
  return r;
}

extern "C" pid_t waitpid(pid_t target, int* status, int options) {
  pid_t r = static_cast<pid_t>(syscall(SYS_wait4, target, status, options, nullptr));
  if (r > 0) Note("reaped " + std::to_string(r));
  return r;
}

extern "C" int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
  int r = static_cast<int>(syscall(SYS_waitid, type, id, info, options, nullptr));
  if (r == 0 && info && info->si_pid > 0 && !(options & WNOWAIT)) Note("reaped " + std::to_string(info->si_pid));
  return r;
}

namespace {

// The group is signalled before its leader is reaped, whether the leader has already
// left or is still there when the end comes.
TEST(ChromiumEndOrderTest, TheGroupIsSignalledBeforeItsLeaderIsReaped) {
  const std::pair<const char*, const char*> cases[] = {{"leader already gone", "exit 0"},
                                                       {"leader still running", "sleep 30"}};
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    wkechromium::ChromiumProcess process;
    wkechromium::LaunchOptions options;
    options.executable = "/bin/sh";
    options.switches = {"-c", script};
    ASSERT_TRUE(process.Start(options));
    const pid_t leader = process.Pid();
    if (std::string(script) == "exit 0") {
      // Left, unreaped: a zombie.
      siginfo_t info{};
      ASSERT_EQ(syscall(SYS_waitid, P_PID, leader, &info, WEXITED | WNOWAIT, nullptr), 0);
    }
    {
      std::lock_guard<std::mutex> hold(callLock);
      calls.clear();
    }
    recording = true;
    process.EndChild(0);
    recording = false;
    std::lock_guard<std::mutex> hold(callLock);
    const std::string groupKill = "kill " + std::to_string(-leader) + " " + std::to_string(SIGKILL);
    const std::string reap = "reaped " + std::to_string(leader);
    auto killed = std::find(calls.begin(), calls.end(), groupKill);
    auto reaped = std::find(calls.begin(), calls.end(), reap);
    std::string seen;
    for (const auto& c : calls) seen += c + "\n";
    ASSERT_NE(killed, calls.end()) << seen;
    ASSERT_NE(reaped, calls.end()) << seen;
    EXPECT_LT(killed - calls.begin(), reaped - calls.begin()) << seen;
  }
}

}  // namespace
