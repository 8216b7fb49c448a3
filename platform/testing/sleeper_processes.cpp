/*
 * Starts copies of /bin/sleep under chosen names from a private mkdtemp folder, by posix_spawn or,
 * for another account, by fork, identity change and execve, then waits until each exe link names
 * its copy. Every pid goes into started_; Running and Reap drop those they reap, and the
 * destructor kills and reaps the rest before removing the folder.
 */
#include "testing/sleeper_processes.h"

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

extern char** environ;

namespace testing_support {
namespace {

bool Execed(pid_t pid, const std::string& path) {
  char target[4096];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
  // readlink does not terminate its result, so the returned length is used; a failed read counts
  // as not yet execed.
  return n > 0 && std::string(target, static_cast<size_t>(n)) == path;
}

// A copy of the sleeping program under that name in the folder; false when it cannot be made.
bool MakeCopy(const std::string& path) {
  // An executable copy already there is reused, so a name started twice is copied once.
  if (access(path.c_str(), X_OK) == 0) return true;
  std::error_code failed;
  std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing, failed);
  return !failed && chmod(path.c_str(), 0755) == 0;
}

}  // namespace

SleeperProcesses::SleeperProcesses() {
  char pattern[] = "/tmp/sleepers-XXXXXX";
  if (mkdtemp(pattern)) folder_ = pattern;
}

SleeperProcesses::~SleeperProcesses() {
  for (pid_t pid : started_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

pid_t SleeperProcesses::Start(const std::string& exeName, int seconds) {
  if (folder_.empty()) return -1;
  std::string path = folder_ + "/" + exeName;
  if (!MakeCopy(path)) return -1;
  std::string duration = std::to_string(seconds);
  char* argv[] = {path.data(), duration.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  started_.push_back(pid);
  // Until exec has happened the process still carries the test's own name.
  for (int i = 0; i < 5000 && !Execed(pid, path); ++i) usleep(1000);
  // The pid is returned even when exec was not seen within the roughly 5 s of polling.
  return pid;
}

pid_t SleeperProcesses::StartAs(const std::string& exeName, uid_t uid, gid_t gid, int seconds) {
  if (folder_.empty()) return -1;
  chmod(folder_.c_str(), 0711);  // the other account runs its copy from here
  std::string path = folder_ + "/" + exeName;
  if (!MakeCopy(path)) return -1;
  std::string duration = std::to_string(seconds);
  pid_t pid = fork();
  if (pid == 0) {
    // Groups go before the user, since once the user is no longer root they cannot be changed; the
    // two exit codes tell a failed change of identity from a failed exec.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(96);
    char* argv[] = {path.data(), duration.data(), nullptr};
    execve(path.c_str(), argv, environ);
    _exit(97);
  }
  if (pid < 0) return -1;
  started_.push_back(pid);
  for (int i = 0; i < 5000 && !Execed(pid, path); ++i) usleep(1000);
  // Unlike Start, an exec never seen gives -1, yet the pid stays in started_ so the destructor
  // still kills it.
  return Execed(pid, path) ? pid : -1;
}

bool SleeperProcesses::Running(pid_t pid) {
  if (pid <= 0) return false;  // waitpid would take it for a group of children
  // A nonzero result means the child has ended and was reaped here, or is no child at all; either
  // way it leaves started_.
  if (waitpid(pid, nullptr, WNOHANG) != 0) {
    started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
    return false;
  }
  return true;
}

int SleeperProcesses::Reap(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t reaped = waitpid(pid, &status, 0);
  started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
  if (reaped != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

}  // namespace testing_support
