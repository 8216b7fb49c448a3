#include "chromium_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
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

#include "services/services.h"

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
constexpr char kFolderPrefix[] = "profile-";
constexpr char kOwnerFile[] = "owner.pid";
constexpr char kDefaultAccount[] = "nobody";

// The private folder of the account: made 0700 and given to it if missing; refused
// unless it is a real folder (not a link) of that account that nobody else may enter.
bool PrivateBase(const std::string& base, uid_t uid, gid_t gid) {
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return false;
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  // A folder just made by root for another account is handed over to it.
  if (ok && info.st_uid != uid && info.st_uid == geteuid() && geteuid() == 0 && (info.st_mode & 077) == 0)
    ok = fchown(fd, uid, gid) == 0 && fstat(fd, &info) == 0;
  ok = ok && info.st_uid == uid && (info.st_mode & 077) == 0;
  close(fd);
  return ok;
}

// Removes a tree without following links: a link is removed, never its target.
void RemoveTree(int parentFd, const char* name) {
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

void RemovePath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  int parent = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  RemoveTree(parent, path.c_str() + slash + 1);
  close(parent);
}

// Profiles of programs that ended without their end (killed) are removed by the next
// start: a folder of the account whose owner.pid names a process that is gone.
void RemoveAbandonedProfiles(const std::string& base, uid_t uid) {
  int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (baseFd < 0) return;
  DIR* dir = fdopendir(baseFd);
  if (!dir) {
    close(baseFd);
    return;
  }
  std::vector<std::string> abandoned;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    struct stat info {};
    if (fstatat(baseFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != uid)
      continue;
    int profileFd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (profileFd < 0) continue;
    int ownerFd = openat(profileFd, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(profileFd);
    char text[32] = {};
    long pid = 0;
    if (ownerFd >= 0) {
      ssize_t n = read(ownerFd, text, sizeof text - 1);
      close(ownerFd);
      if (n > 0) pid = strtol(text, nullptr, 10);
    }
    // Without a readable owner the profile is one whose start was cut short.
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    abandoned.push_back(name);
  }
  for (const auto& name : abandoned) RemoveTree(baseFd, name.c_str());
  closedir(dir);
}

}  // namespace

bool IsExecutableFile(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string ProfileBase(uid_t uid) {
  const char* tmp = getenv("TMPDIR");
  std::string root = tmp && *tmp == '/' ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/" + kBasePrefix + std::to_string(uid);
}

bool ChromiumProcess::MakeProfileFolder() {
  accountUid = geteuid();
  accountGid = getegid();
  if (accountUid == 0) {
    const char* named = getenv("PROMO_CHROMIUM_USER");
    std::string account = named && *named ? named : kDefaultAccount;
    if (passwd* entry = getpwnam(account.c_str()); entry && entry->pw_uid != 0) {
      accountUid = entry->pw_uid;
      accountGid = entry->pw_gid;
    } else {
      services::DiagnosticOutput("PROMO_CHROMIUM_USER: no unprivileged account \"" + account +
                                 "\"; Chromium runs as root");
    }
  }
  std::string base = ProfileBase(accountUid);
  if (!PrivateBase(base, accountUid, accountGid)) {
    services::DiagnosticOutput("Chromium could not be started: " + base +
                               " is not a private folder of the account Chromium runs as");
    return false;
  }
  RemoveAbandonedProfiles(base, accountUid);
  std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return false;
  std::string folder = buffer.data();
  std::string owner = folder + "/" + kOwnerFile;
  int fd = open(owner.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::string pid = std::to_string(getpid()) + "\n";
    [[maybe_unused]] ssize_t n = write(fd, pid.data(), pid.size());
    close(fd);
  }
  if (accountUid != geteuid() && (chown(folder.c_str(), accountUid, accountGid) != 0 ||
                                  chown(owner.c_str(), accountUid, accountGid) != 0)) {
    RemovePath(folder);
    return false;
  }
  std::lock_guard<std::mutex> hold(endLock);
  profileFolder = folder;
  return true;
}

bool ChromiumProcess::Start(const LaunchOptions& options) {
  for (int* fd : {&commandFd, &replyFd}) {  // of an earlier start that failed
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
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
  const char* logPath = getenv("PROMO_CHROMIUM_LOG");
  int logFd = open(logPath && *logPath ? logPath : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = getpid();

  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    // Another account first: a change of credentials clears the death signal.
    if (otherAccount && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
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
    execve(argv[0], argv.data(), envp.data());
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    bool reaped = false;
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno == ECHILD)) {
        if (r == pid) lastStatus = status;
        reaped = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The renderers and helpers in its group go too.
    kill(-pid, SIGKILL);
    if (!reaped) {
      kill(pid, SIGKILL);
      int status = 0;
      if (waitpid(pid, &status, 0) == pid) lastStatus = status;
    }
    // The group's renderers and helpers take a moment to die after the signal; the
    // profile is removed once nothing writes to it any more.
    auto groupDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
    while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < groupDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid = -1;
  }
  if (!profileFolder.empty()) {
    RemovePath(profileFolder);
    profileFolder.clear();
  }
}

void ChromiumProcess::RemoveProfileFolder() { EndChild(0); }

}  // namespace wkechromium
