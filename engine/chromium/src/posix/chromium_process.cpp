#include "../chromium_process.h"
#include "../said_lines.h"
#include "account_pool.h"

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
int MoveHigh(int fd) {
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

}  // namespace

ChromiumProcess::~ChromiumProcess() { Stop(); }

namespace {

constexpr char kBasePrefix[] = "wke-chromium-";
// A fresh folder in the temporary folder, when there is no run folder of the account.
constexpr char kTemporaryPrefix[] = "wke-chromium-run-";
constexpr char kFolderPrefix[] = "profile-";
constexpr char kOwnerFile[] = "owner.pid";
constexpr size_t kOutputKeptBytes = 4096;
constexpr size_t kOutputQuotedBytes = 600;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;


// The temporary folder: TMPDIR when it is an absolute path, else /tmp.
std::string TemporaryRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string root = tmp && *tmp == '/' ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Whether the folder (open) is this account's alone: its own, and nobody else may
// write in it (root's run folder may be passed through, for Chromium's account).
bool IsPrivateFolder(int fd, mode_t forbidden) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & forbidden) == 0;
}

// The folder the base lives in, one that no other account can have made before us:
// the account's XDG_RUNTIME_DIR when it is its own and nobody else may write in it (as
// root, one Chromium's account may pass through), else root's run folder
// /run/citypromo (made 0711 when missing); empty when neither applies (a fresh folder
// is then made in the temporary folder).
std::string ProfileRoot() {
  const bool root = geteuid() == 0;
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    int fd = open(runtime, kDirectoryFlags);
    struct stat info {};
    bool ok = fd >= 0 && IsPrivateFolder(fd, 022) && fstat(fd, &info) == 0 && (!root || (info.st_mode & 001));
    if (fd >= 0) close(fd);
    if (ok) return runtime;
  }
  if (!root) return {};
  int fd = OpenRunFolder();
  if (fd < 0) return {};
  close(fd);
  return kRunFolder;
}

// The fresh folders of this account's earlier programs (killed before their end) in
// the temporary folder: their abandoned profiles go, and the folders with them when
// nothing else is left.
void RemoveAbandonedTemporaryRoots(const std::string& temporary, uid_t account);

std::string BaseName(uid_t uid) { return kBasePrefix + std::to_string(uid); }

// The base folder, opened without following a link, and only if it is a folder of
// this process's account that no other account may change: 0700 when Chromium runs
// as this account, 0711 (the account may pass through to its profile, nothing more)
// when root keeps it for another. Made when missing. -1 when it cannot be had.
int OpenBase(const std::string& root, uid_t account, bool create) {
  int rootFd = open(root.c_str(), kDirectoryFlags);
  if (rootFd < 0) return -1;
  const std::string name = BaseName(account);
  const bool kept = account != geteuid();  // root keeps it for the account
  const mode_t mode = kept ? 0711 : 0700;
  if (create && mkdirat(rootFd, name.c_str(), mode) != 0 && errno != EEXIST) {
    close(rootFd);
    return -1;
  }
  int fd = openat(rootFd, name.c_str(), kDirectoryFlags);
  close(rootFd);
  if (fd < 0) return -1;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
  // A mask may have taken the passage away: it is given back, and nothing more.
  if (ok && (info.st_mode & 07777) != mode) ok = fchmod(fd, mode) == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

// Removes a tree without following links: a link is removed, never its target.
void RemoveTree(int parentFd, const char* name) {
  int fd = openat(parentFd, name, kDirectoryFlags);
  if (fd >= 0) {
    if (DIR* dir = fdopendir(fd)) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
      for (const auto& n : names) {
        struct stat info {};
        if (fstatat(dirfd(dir), n.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
          RemoveTree(dirfd(dir), n.c_str());
        else
          unlinkat(dirfd(dir), n.c_str(), 0);
      }
      closedir(dir);
    } else {
      close(fd);
    }
  }
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Profiles of programs that ended without their end (killed) are removed by the next
// start: a folder of the account whose owner.pid names a process that is gone.
void RemoveAbandonedProfiles(int baseFd, uid_t uid) {
  int listFd = dup(baseFd);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  std::vector<std::string> abandoned;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    struct stat info {};
    if (fstatat(baseFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        (info.st_uid != uid && info.st_uid != geteuid()))
      continue;
    int profileFd = openat(baseFd, name.c_str(), kDirectoryFlags);
    if (profileFd < 0) continue;
    int ownerFd = openat(profileFd, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    close(profileFd);
    char text[32] = {};
    long pid = 0;
    if (ownerFd >= 0) {
      struct stat ownerInfo {};
      // Only a record of the program's own account counts: one the account put there
      // (it owns the profile's folder) names no program.
      if (fstat(ownerFd, &ownerInfo) == 0 && S_ISREG(ownerInfo.st_mode) && ownerInfo.st_uid == geteuid()) {
        ssize_t n = read(ownerFd, text, sizeof text - 1);
        if (n > 0) pid = strtol(text, nullptr, 10);
      }
      close(ownerFd);
    }
    // Without a readable owner the profile is one whose start was cut short.
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    abandoned.push_back(name);
  }
  for (const auto& name : abandoned) RemoveTree(baseFd, name.c_str());
  closedir(dir);
}

void RemoveAbandonedTemporaryRoots(const std::string& temporary, uid_t account) {
  int tmpFd = open(temporary.c_str(), kDirectoryFlags);
  if (tmpFd < 0) return;
  std::vector<std::string> names;
  if (DIR* dir = fdopendir(dup(tmpFd))) {
    while (dirent* entry = readdir(dir))
      if (strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  for (const auto& name : names) {
    int fd = openat(tmpFd, name.c_str(), kDirectoryFlags);
    if (fd < 0) continue;
    bool ours = IsPrivateFolder(fd, 022);
    if (ours) {
      const std::string base = BaseName(account);
      int baseFd = openat(fd, base.c_str(), kDirectoryFlags);
      if (baseFd >= 0) {
        if (IsPrivateFolder(baseFd, 022)) RemoveAbandonedProfiles(baseFd, account);
        close(baseFd);
        unlinkat(fd, base.c_str(), AT_REMOVEDIR);  // only when empty
      }
    }
    close(fd);
    if (ours) unlinkat(tmpFd, name.c_str(), AT_REMOVEDIR);  // only when empty
  }
  close(tmpFd);
}

// A new name for a profile folder: "profile-" and six random letters or digits.
std::string NewProfileName() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getentropy(random, sizeof random) != 0) {
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(getpid()) << 32);
    for (auto& r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  std::string name = kFolderPrefix;
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// Makes the profile folder inside the base, by descriptor only: the folder is made
// and filled while it is this account's and nobody else's (0700), and handed to the
// account last, on its descriptor. Answers its name, empty on failure.
std::string MakeProfileIn(int baseFd, uid_t uid, gid_t gid) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = NewProfileName();
    if (mkdirat(baseFd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    int fd = openat(baseFd, name.c_str(), kDirectoryFlags);
    struct stat info {};
    bool ok = fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    if (ok) {
      int ownerFd = openat(fd, kOwnerFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      ok = ownerFd >= 0;
      if (ok) {
        std::string pid = std::to_string(getpid()) + "\n";
        // The owner record stays the program's own (root's): the account cannot rewrite
        // it to keep an old profile from being swept.
        ok = write(ownerFd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
        close(ownerFd);
      }
      if (ok && uid != geteuid()) ok = fchown(fd, uid, gid) == 0;
    }
    if (fd >= 0) close(fd);
    if (ok) return name;
    RemoveTree(baseFd, name.c_str());
    return {};
  }
  return {};
}

// The fresh folder of this program and its base, once they are empty.
void RemoveFreshRoot(const std::string& root, uid_t account) {
  int fd = open(root.c_str(), kDirectoryFlags);
  if (fd < 0) return;
  unlinkat(fd, BaseName(account).c_str(), AT_REMOVEDIR);
  close(fd);
  rmdir(root.c_str());
}

}  // namespace

bool IsExecutableFile(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string ProfileBase(uid_t uid) {
  std::string root = ProfileRoot();
  return (root.empty() ? TemporaryRoot() + "/" + kTemporaryPrefix + "XXXXXX" : root) + "/" + BaseName(uid);
}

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
  std::string root = ProfileRoot();
  bool freshRoot = false;
  if (root.empty()) {
    // No run folder of the account: a fresh folder of a name nobody could guess.
    const std::string temporary = TemporaryRoot();
    RemoveAbandonedTemporaryRoots(temporary, accountUid);
    std::string pattern = temporary + "/" + kTemporaryPrefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) {
      services::DiagnosticOutput("Chromium could not be started: no private folder could be made in " + temporary);
      return false;
    }
    root = pattern;
    freshRoot = true;
  }
  int baseFd = OpenBase(root, accountUid, true);
  if (baseFd < 0) {
    services::DiagnosticOutput("Chromium could not be started: " + root + "/" + BaseName(accountUid) +
                               " is not a private folder of this program's account");
    if (freshRoot) rmdir(root.c_str());
    return false;
  }
  RemoveAbandonedProfiles(baseFd, accountUid);
  std::string name = MakeProfileIn(baseFd, accountUid, accountGid);
  close(baseFd);
  if (name.empty()) {
    services::DiagnosticOutput("Chromium could not be started: no profile folder could be made in " + root + "/" +
                               BaseName(accountUid));
    if (freshRoot) RemoveFreshRoot(root, accountUid);
    return false;
  }
  std::lock_guard<std::mutex> hold(endLock);
  profileRoot = root;
  profileRootFresh = freshRoot;
  profileName = name;
  profileFolder = root + "/" + BaseName(accountUid) + "/" + name;
  account = std::move(lease);
  return true;
}

std::string DefaultChromium() { return access(kHeadlessShell, X_OK) == 0 ? kHeadlessShell : kFullChromium; }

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

void ChromiumChild::ReadOutput(int fd, int copyFd) {
  char buffer[4096];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (outputStop.load()) break;
      continue;
    }
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    if (copyFd >= 0) [[maybe_unused]] ssize_t w = write(copyFd, buffer, static_cast<size_t>(n));
    std::lock_guard<std::mutex> hold(outputLock);
    output.append(buffer, static_cast<size_t>(n));
    if (output.size() > kOutputKeptBytes) output.erase(0, output.size() - kOutputKeptBytes);
  }
  close(fd);
  if (copyFd >= 0) close(copyFd);
}

bool ChromiumProcess::Start(const LaunchOptions& options) {
  for (int* fd : {&commandFd, &replyFd}) {  // of an earlier start that failed
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  outputStop = true;  // the reader of an earlier start, if any, has its end
  if (outputReader.joinable()) outputReader.join();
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
  std::vector<std::string> environment = services::EnvironmentForChildren();
  const bool otherAccount = RunsAsOtherAccount();
  if (otherAccount) {
    // The account's own folders are the profile's: nothing of root's is used.
    static const char* const kReplaced[] = {"HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=",
                                            "XDG_DATA_HOME="};
    std::vector<std::string> kept;
    for (auto& entry : environment) {
      bool replaced = false;
      for (const char* prefix : kReplaced) replaced = replaced || entry.rfind(prefix, 0) == 0;
      if (!replaced) kept.push_back(std::move(entry));
    }
    environment = std::move(kept);
    environment.push_back("HOME=" + profileFolder);
    environment.push_back("XDG_CONFIG_HOME=" + profileFolder + "/.config");
    environment.push_back("XDG_CACHE_HOME=" + profileFolder + "/.cache");
  }
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const uid_t uid = accountUid;
  const gid_t gid = accountGid;
  std::vector<std::string> args;
  args.push_back(options.executable);
  args.insert(args.end(), options.switches.begin(), options.switches.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Chromium's standard error comes to us (its last words are quoted when it ends at
  // once) and goes on to PROMO_CHROMIUM_LOG when that names a file; its standard
  // output goes there or nowhere.
  const char* logPath = getenv("PROMO_CHROMIUM_LOG");
  int logFd = open(logPath && *logPath ? logPath : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int copyFd = logPath && *logPath && logFd >= 0 ? fcntl(logFd, F_DUPFD_CLOEXEC, 10) : -1;
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int errorPipe[2] = {-1, -1};
  if (pipe2(errorPipe, O_CLOEXEC) == 0) errorPipe[1] = MoveHigh(errorPipe[1]);
  const int errorFd = errorPipe[1];
  const char* workFolder = profileFolder.c_str();
  pid_t parent = getpid();

  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    // Another account first: a change of credentials clears the death signal.
    if (otherAccount && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    if (otherAccount && (setuid(0) == 0 || geteuid() != uid || getuid() != uid)) _exit(126);  // no way back
    // Nothing it starts gains privileges (no set-user-ID program, no file capability).
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(126);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // Its working folder is its own profile, never the program's.
    if (*workFolder && chdir(workFolder) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (nullFd >= 0) dup2(nullFd, 0);
    if (logFd >= 0) dup2(logFd, 1);
    if (errorFd >= 0)
      dup2(errorFd, 2);
    else if (logFd >= 0)
      dup2(logFd, 2);
    dup2(childCommand, kChildCommandFd);
    dup2(childReply, kChildReplyFd);
    long maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
    if (syscall(SYS_close_range, kChildReplyFd + 1, ~0U, 0) != 0)
      for (int fd = kChildReplyFd + 1; fd < maxFd; ++fd) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(childCommand);
  close(childReply);
  if (logFd >= 0) close(logFd);
  if (nullFd >= 0) close(nullFd);
  if (errorFd >= 0) close(errorFd);
  if (child < 0) {
    close(commandPair[0]);
    close(replyPair[0]);
    if (errorPipe[0] >= 0) close(errorPipe[0]);
    if (copyFd >= 0) close(copyFd);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(outputLock);
    output.clear();
  }
  outputStop = false;
  if (errorPipe[0] >= 0)
    outputReader = std::thread([this, fd = errorPipe[0], copyFd] { ReadOutput(fd, copyFd); });
  else if (copyFd >= 0)
    close(copyFd);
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
  // A closed pipe asks Chromium to quit; whatever is left after the grace period is
  // killed.
  EndChild(kGraceMs);
  if (replyFd >= 0) {
    close(replyFd);
    replyFd = -1;
  }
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
  outputStop = true;
  if (outputReader.joinable() && outputReader.get_id() != std::this_thread::get_id()) outputReader.join();
  // The profile: descriptor-relative from the temporary folder, the base opened without
  // following a link and only if it is still this account's private folder.
  if (!profileName.empty()) {
    int baseFd = OpenBase(profileRoot, accountUid, false);
    if (baseFd >= 0) {
      RemoveTree(baseFd, profileName.c_str());
      close(baseFd);
    }
    if (profileRootFresh) RemoveFreshRoot(profileRoot, accountUid);
    profileRootFresh = false;
    profileName.clear();
    profileFolder.clear();
  }
  // Only now may another program have the account.
  account.Release();
}

void ChromiumProcess::RemoveProfileFolder() { EndChild(0); }

}  // namespace wkechromium
