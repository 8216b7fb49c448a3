#include "../chromium_process.h"
#include "../said_lines.h"
#include "account_pool.h"
#include "profile_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "services/diagnostics.h"
#include "services/environment.h"

namespace wkechromium {

namespace {

constexpr int kChildCommandFd = 3;
constexpr int kChildReplyFd = 4;
constexpr int kGraceMs = 1500;

// Moves fd to a number above the ones the child rearranges, close-on-exec.
platform::UniqueFd MoveHigh(platform::UniqueFd fd) {
  return platform::UniqueFd(fd.Valid() ? fcntl(fd.Get(), F_DUPFD_CLOEXEC, 10) : -1);
}

}  // namespace

ChromiumProcess::~ChromiumProcess() { Stop(); }

namespace {

constexpr size_t kOutputKeptBytes = 4096;
constexpr size_t kOutputQuotedBytes = 600;

}  // namespace

bool ChromiumProcess::MakeProfileFolder() {
  accountUid = geteuid();
  accountGid = getegid();
  AccountLease lease;
  if (accountUid == 0) {
    // Root never runs Chromium itself: its sandbox needs an unprivileged account, and
    // without one there is no browser rather than one without a sandbox. The account
    // is this program's alone while it is held, so whatever of it still runs (left by
    // a program that was killed) is ended before anything of the new profile exists.
    if (!TakeAccount(lease)) return false;
    if (!EndAccountProcesses(lease.Uid(), lease.Gid())) {
      services::DiagnosticOutput("Chromium is not started: the processes of its account \"" + lease.Name() +
                                 "\" could not all be ended");
      return false;
    }
    accountUid = lease.Uid();
    accountGid = lease.Gid();
  }
  // What killed programs left under the pool's other accounts goes too: the next
  // program may well hold another account than the one killed.
  if (lease.Held())
    ForEachOtherAccount(lease, [](uid_t uid, AccountHeld held) {
      RemoveAbandonedProfilesOf(uid, held == AccountHeld::ByNone ? Unrecorded::Go : Unrecorded::Stay);
    });
  ProfilePlace place;
  if (!MakeProfile(accountUid, accountGid, place)) return false;
  std::lock_guard<std::mutex> hold(endLock);
  profileFolder = ProfilePath(place, accountUid);
  profile = std::move(place);
  account = std::move(lease);
  return true;
}

std::string ChromiumProcess::TakeOutput() { return TakeSaid(); }

ChromiumProcess::Ending ChromiumProcess::HowItEnded() const {
  int status = lastStatus.load();
  if (status == -1) return {};
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

std::string ChromiumChild::TakeSaid() {
  std::lock_guard<std::mutex> hold(outputLock);
  std::string said = SaidOnOneLine(output, kOutputQuotedBytes, KeptWords::Last);
  output.clear();
  return said;
}

void ChromiumChild::ReadOutput(platform::UniqueFd said, platform::UniqueFd copy) {
  char buffer[4096];
  for (;;) {
    pollfd watch{said.Get(), POLLIN, 0};
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (outputStop.load()) break;
      continue;
    }
    ssize_t n = read(said.Get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    if (copy.Valid()) [[maybe_unused]] ssize_t w = write(copy.Get(), buffer, static_cast<size_t>(n));
    std::lock_guard<std::mutex> hold(outputLock);
    output.append(buffer, static_cast<size_t>(n));
    if (output.size() > kOutputKeptBytes) output.erase(0, output.size() - kOutputKeptBytes);
  }
}

namespace {

// What the child is given, all made before fork: between fork and exec only
// async-signal-safe calls happen.
struct ChildSetup {
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  std::vector<char*> envp;
  std::vector<char*> argv;
  bool otherAccount = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string workFolder;
  pid_t parent = 0;
  // The child's descriptors, closed in the parent once it has forked.
  platform::UniqueFd commandFd;  // the child's ends of the pipe, moved above 4
  platform::UniqueFd replyFd;
  platform::UniqueFd inputFd;  // /dev/null
  platform::UniqueFd logFd;    // standard output (PROMO_CHROMIUM_LOG or /dev/null)
  platform::UniqueFd errorFd;  // the write end of the error pipe
};

// The program's environment without secrets; under another account its HOME and XDG
// folders are the profile's, nothing of the program's.
std::vector<std::string> ChildEnvironment(bool otherAccount, const std::string& profile) {
  std::vector<std::string> environment = services::EnvironmentForChildren();
  if (!otherAccount) return environment;
  std::vector<std::string> kept = services::EntriesWithout(
      std::move(environment), {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"});
  kept.push_back("HOME=" + profile);
  kept.push_back("XDG_CONFIG_HOME=" + profile + "/.config");
  kept.push_back("XDG_CACHE_HOME=" + profile + "/.cache");
  return kept;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, after fork: its group, its account, no new privileges, death with the
// thread that forked it, its profile as working folder, its descriptors; then exec.
[[noreturn]] void RunChild(const ChildSetup& setup) {
  setpgid(0, 0);
  // Another account first: a change of credentials clears the death signal.
  if (setup.otherAccount && (setgroups(0, nullptr) != 0 || setgid(setup.gid) != 0 || setuid(setup.uid) != 0))
    _exit(126);
  if (setup.otherAccount && (setuid(0) == 0 || geteuid() != setup.uid || getuid() != setup.uid))
    _exit(126);  // no way back
  // Nothing it starts gains privileges (no set-user-ID program, no file capability).
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(126);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != setup.parent) _exit(127);
  // Its working folder is its own profile, never the program's.
  if (!setup.workFolder.empty() && chdir(setup.workFolder.c_str()) != 0) _exit(126);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (setup.inputFd.Valid()) dup2(setup.inputFd.Get(), 0);
  if (setup.logFd.Valid()) dup2(setup.logFd.Get(), 1);
  if (setup.errorFd.Valid())
    dup2(setup.errorFd.Get(), 2);
  else if (setup.logFd.Valid())
    dup2(setup.logFd.Get(), 2);
  dup2(setup.commandFd.Get(), kChildCommandFd);
  dup2(setup.replyFd.Get(), kChildReplyFd);
  long maxFd = sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  if (syscall(SYS_close_range, kChildReplyFd + 1, ~0U, 0) != 0)
    for (int fd = kChildReplyFd + 1; fd < maxFd; ++fd) close(fd);
  execve(setup.argv[0], setup.argv.data(), setup.envp.data());
  _exit(127);
}

}  // namespace

bool ChromiumProcess::Start(const LaunchOptions& options) {
  // The ends of an earlier start that failed, and its reader, if any.
  commandEnd.Reset();
  replyEnd.Reset();
  StopOutputReader();
  // Sockets rather than pipes: a write to a dead Chromium then fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in the program.
  int commandPair[2], replyPair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commandPair) != 0) return false;
  platform::UniqueFd commandOurs(commandPair[0]), commandTheirs(commandPair[1]);
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replyPair) != 0) return false;
  platform::UniqueFd replyOurs(replyPair[0]), replyTheirs(replyPair[1]);
  shutdown(commandOurs.Get(), SHUT_RD);
  shutdown(replyOurs.Get(), SHUT_WR);

  ChildSetup setup;
  setup.commandFd = MoveHigh(std::move(commandTheirs));
  setup.replyFd = MoveHigh(std::move(replyTheirs));
  setup.otherAccount = RunsAsOtherAccount();
  setup.uid = accountUid;
  setup.gid = accountGid;
  setup.environment = ChildEnvironment(setup.otherAccount, profileFolder);
  setup.envp = Pointers(setup.environment);
  setup.arguments.push_back(options.executable);
  setup.arguments.insert(setup.arguments.end(), options.switches.begin(), options.switches.end());
  setup.argv = Pointers(setup.arguments);
  setup.workFolder = profileFolder;
  setup.parent = getpid();
  // Chromium's standard error comes to us (its last words are quoted when it ends at
  // once) and goes on to PROMO_CHROMIUM_LOG when that names a file; its standard
  // output goes there or nowhere.
  const char* logPath = getenv("PROMO_CHROMIUM_LOG");
  setup.logFd.Reset(open(logPath && *logPath ? logPath : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  platform::UniqueFd copy(logPath && *logPath && setup.logFd.Valid() ? fcntl(setup.logFd.Get(), F_DUPFD_CLOEXEC, 10)
                                                                      : -1);
  setup.inputFd.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  platform::UniqueFd saidRead;
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) == 0) {
    saidRead.Reset(errorPipe[0]);
    setup.errorFd = MoveHigh(platform::UniqueFd(errorPipe[1]));
  }

  pid_t child = fork();
  if (child == 0) RunChild(setup);
  for (platform::UniqueFd* fd : {&setup.commandFd, &setup.replyFd, &setup.logFd, &setup.inputFd, &setup.errorFd})
    fd->Reset();
  if (child < 0) return false;
  StartOutputReader(std::move(saidRead), std::move(copy));
  // Both sides set the group, so that a kill of the group right after fork finds it.
  setpgid(child, child);
  pid = child;
  commandEnd = std::move(commandOurs);
  replyEnd = std::move(replyOurs);
  return true;
}

int ChromiumProcess::CommandFd() const { return commandEnd.Get(); }
int ChromiumProcess::ReplyFd() const { return replyEnd.Get(); }

void ChromiumChild::StartOutputReader(platform::UniqueFd said, platform::UniqueFd copy) {
  {
    std::lock_guard<std::mutex> hold(outputLock);
    output.clear();
  }
  outputStop = false;
  if (said.Valid())
    outputReader = std::thread([this, said = std::move(said), copy = std::move(copy)]() mutable {
      ReadOutput(std::move(said), std::move(copy));
    });
}

void ChromiumChild::StopOutputReader() {
  outputStop = true;
  if (outputReader.joinable() && outputReader.get_id() != std::this_thread::get_id()) outputReader.join();
}

void ChromiumProcess::Stop() {
  // A closed pipe asks Chromium to quit; whatever is left after the grace period is
  // killed.
  commandEnd.Reset();
  EndChild(kGraceMs);
  replyEnd.Reset();
}

void ChromiumProcess::EndChild(int graceMs) {
  std::lock_guard<std::mutex> hold(endLock);
  if (pid > 0) {
    // The leader is waited for without being reaped (WNOWAIT): while it is a zombie its
    // group id cannot name another group, so the group is signalled before the reap.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    bool ended = false;
    for (;;) {
      siginfo_t info{};
      int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if ((r == 0 && info.si_pid == pid) || (r < 0 && errno == ECHILD)) {
        ended = true;
        break;
      }
      if (r < 0 && errno == EINTR) continue;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The renderers and helpers in its group go too.
    kill(-pid, SIGKILL);
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == pid) lastStatus = status;
    // The group's renderers and helpers take a moment to die after the signal; the
    // profile is removed once nothing writes to it any more.
    auto groupDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
    while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < groupDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid = -1;
  }
  // What left the group (a new session, a daemon) is ended with the rest of the
  // account: nothing of this browser outlives it or sees a later profile.
  if (account.Held() && !EndAccountProcesses(account.Uid(), account.Gid()))
    services::DiagnosticOutput("not every process of Chromium's account \"" + account.Name() + "\" could be ended");
  // Nothing of the group writes any more: what it said is read to its end.
  StopOutputReader();
  // The profile: descriptor-relative from the temporary folder, the base opened without
  // following a link and only if it is still this account's private folder.
  RemoveProfile(profile, accountUid);
  profileFolder.clear();
  // Only now may another program have the account.
  account.Release();
}

void ChromiumProcess::RemoveProfileFolder() { EndChild(0); }

}  // namespace wkechromium
