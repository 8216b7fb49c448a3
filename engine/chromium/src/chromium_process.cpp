#include "chromium_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace wkechromium {

namespace {

constexpr int kChildCommandFd = 3;
constexpr int kChildReplyFd = 4;
constexpr int kGraceMs = 1500;

// Moves fd to a number above the ones the child rearranges, close-on-exec.
int MoveHigh(int fd) {
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

}  // namespace

ChromiumProcess::~ChromiumProcess() { Stop(); }

namespace {

constexpr char kFolderPrefix[] = "wke-chromium-";
constexpr char kOwnerFile[] = "owner.pid";

// Profiles of programs that ended without their orderly end (killed, crashed) are
// removed by the next start: each names its owner's pid.
void RemoveAbandonedProfiles(const std::string& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    std::ifstream owner(entry.path() / kOwnerFile);
    long pid = 0;
    if (!(owner >> pid) || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

bool ChromiumProcess::MakeProfileFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  RemoveAbandonedProfiles(base);
  std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return false;
  profileFolder = buffer.data();
  std::ofstream(profileFolder + "/" + kOwnerFile) << getpid() << "\n";
  return true;
}

bool ChromiumProcess::Start(const LaunchOptions& options) {
  // Sockets rather than pipes: a write to a dead Chromium then fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in the program.
  int commandPair[2], replyPair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commandPair) != 0) return false;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replyPair) != 0) {
    close(commandPair[0]);
    close(commandPair[1]);
    return false;
  }
  int childCommand = MoveHigh(commandPair[1]);
  int childReply = MoveHigh(replyPair[1]);
  shutdown(commandPair[0], SHUT_RD);
  shutdown(replyPair[0], SHUT_WR);

  // Everything the child needs is prepared before fork: only async-signal-safe calls
  // happen between fork and exec.
  std::vector<std::string> args;
  args.push_back(options.executable);
  args.insert(args.end(), options.switches.begin(), options.switches.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* logPath = getenv("PROMO_CHROMIUM_LOG");
  int logFd = open(logPath && *logPath ? logPath : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = getpid();

  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (nullFd >= 0) dup2(nullFd, 0);
    if (logFd >= 0) {
      dup2(logFd, 1);
      dup2(logFd, 2);
    }
    dup2(childCommand, kChildCommandFd);
    dup2(childReply, kChildReplyFd);
    long maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
    if (syscall(SYS_close_range, kChildReplyFd + 1, ~0U, 0) != 0)
      for (int fd = kChildReplyFd + 1; fd < maxFd; ++fd) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(childCommand);
  close(childReply);
  if (logFd >= 0) close(logFd);
  if (nullFd >= 0) close(nullFd);
  if (child < 0) {
    close(commandPair[0]);
    close(replyPair[0]);
    return false;
  }
  // Both sides set the group, so that a kill of the group right after fork finds it.
  setpgid(child, child);
  pid = child;
  commandFd = commandPair[0];
  replyFd = replyPair[0];
  return true;
}

void ChromiumProcess::Stop() {
  if (commandFd >= 0) {
    close(commandFd);
    commandFd = -1;
  }
  if (pid > 0) {
    // A closed pipe asks Chromium to quit; whatever is left after the grace period,
    // including the renderers and helpers in its group, is killed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
    bool reaped = false;
    while (std::chrono::steady_clock::now() < deadline) {
      pid_t r = waitpid(pid, nullptr, WNOHANG);
      if (r == pid || (r < 0 && errno == ECHILD)) {
        reaped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    if (!reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    // The group's renderers and helpers take a moment to die after the signal.
    auto groupDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
    while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < groupDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid = -1;
  }
  if (replyFd >= 0) {
    close(replyFd);
    replyFd = -1;
  }
  RemoveProfileFolder();
}

void ChromiumProcess::RemoveProfileFolder() {
  if (profileFolder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(profileFolder, ignored);
  profileFolder.clear();
}

}  // namespace wkechromium
