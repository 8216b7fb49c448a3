#include "account_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "services/diagnostics.h"

namespace wkechromium {

namespace {

constexpr char kSharedAccount[] = "nobody";
constexpr char kLockPrefix[] = "account-";
// The numbered accounts after the product's own are looked for up to this one.
constexpr int kLastNumbered = 64;
constexpr std::chrono::milliseconds kRetryEvery{100};
constexpr std::chrono::milliseconds kEndBound{5000};
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Whether the account may be the one Chromium runs as when the program is root: not
// root itself nor of root's group, and not the account every daemon shares.
bool IsFitAccount(const Account& account) {
  if (account.uid == 0 || account.gid == 0 || account.name == kSharedAccount) return false;
  if (passwd* shared = getpwnam(kSharedAccount); shared && shared->pw_uid == account.uid) return false;
  return true;
}

// The account of that name; false when there is none.
bool LookUp(const std::string& name, Account& account) {
  passwd* entry = getpwnam(name.c_str());
  if (!entry) return false;
  // Copied at once: the entry lives in the system's buffer, which the next look-up reuses.
  account = {name, entry->pw_uid, entry->pw_gid};
  return true;
}

// Which accounts: those a start may take (the named one alone, when one is named), or
// every account of the product's a program may have run under.
enum class PoolUse { Take, Sweep };

// The pool's accounts in the order they are tried; empty, with the line that says
// why, when its first account is missing or unfit.
std::vector<Account> Pool(std::string& refusal, PoolUse use = PoolUse::Take) {
  const char* named = getenv("PROMO_CHROMIUM_USER");
  const bool chosen = named && *named;
  Account first;
  first.name = chosen ? named : kDefaultAccount;
  const bool exists = LookUp(first.name, first);
  if (!exists || !IsFitAccount(first)) {
    refusal = "Chromium is not started: the program runs as root and Chromium's account \"" + first.name + "\" " +
              (exists ? "is not an unprivileged account of its own" : "does not exist") +
              " (scripts/install-deps.sh makes \"" + kDefaultAccount + "\"; PROMO_CHROMIUM_USER names another)";
    return {};
  }
  std::vector<Account> pool{first};
  if (chosen && use == PoolUse::Take) return pool;
  if (chosen) {
    Account own;
    if (LookUp(kDefaultAccount, own) && IsFitAccount(own) && own.uid != first.uid) pool.push_back(own);
  }
  for (int n = 1; n <= kLastNumbered; ++n) {
    Account next;
    std::string name = kDefaultAccount;
    name += '-';
    name += std::to_string(n);
    if (!LookUp(name, next)) break;
    bool known = false;
    for (const auto& a : pool) known = known || a.uid == next.uid;
    if (IsFitAccount(next) && !known) pool.push_back(next);
  }
  return pool;
}

// The account's lock file in the run folder, opened: only a regular file of root's
// that nobody else may write and that has no other name. -1 otherwise.
platform::UniqueFd OpenLockFile(int runFd, uid_t uid) {
  const std::string name = kLockPrefix + std::to_string(uid) + ".lock";
  platform::UniqueFd fd(openat(runFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 022) != 0 || info.st_nlink != 1)
    return {};
  return fd;
}

std::string Names(const std::vector<Account>& pool) {
  std::string names;
  for (const auto& a : pool) names += (names.empty() ? "" : ", ") + a.name;
  return names;
}

// Whether a process whose real or saved user is the account (those kill(-1) reaches
// when sent as the account) is still alive: neither a zombie nor dead.
bool AnyAliveProcessOf(uid_t uid) {
  DIR* proc = opendir("/proc");
  if (!proc) return true;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    if (!isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/status";
    platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) continue;
    char text[4096];
    ssize_t n = read(fd.Get(), text, sizeof text - 1);
    if (n <= 0) continue;
    text[n] = '\0';
    const char* state = strstr(text, "\nState:\t");
    const char* ids = strstr(text, "\nUid:\t");
    if (!state || !ids) continue;
    const char code = state[8];
    unsigned long real = 0, effective = 0, saved = 0;
    if (sscanf(ids + 6, "%lu %lu %lu", &real, &effective, &saved) != 3) continue;
    if ((real == uid || saved == uid) && code != 'Z' && code != 'X') {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

void AccountLease::Release() { lock.Reset(); }

int OpenRunFolder() {
  if (mkdir(kRunFolder, 0711) != 0 && errno != EEXIST) return -1;
  platform::UniqueFd fd(open(kRunFolder, kDirectoryFlags));
  if (!fd.Valid()) return -1;
  struct stat info {};
  bool ok = fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
  // A mask may have taken the passage away: it is given back, and nothing more.
  if (ok && (info.st_mode & 07777) != 0711) ok = fchmod(fd.Get(), 0711) == 0;
  return ok ? fd.Release() : -1;
}

bool TakeAccount(AccountLease& lease, std::chrono::milliseconds wait) {
  lease.Release();
  std::string refusal;
  const std::vector<Account> pool = Pool(refusal);
  if (pool.empty()) {
    services::DiagnosticOutput(refusal);
    return false;
  }
  platform::UniqueFd runFd(OpenRunFolder());
  if (!runFd.Valid()) {
    std::string line = "Chromium is not started: ";
    line += kRunFolder;
    line += " is not a folder of root's alone, so no account of Chromium's can be held";
    services::DiagnosticOutput(line);
    return false;
  }
  std::vector<platform::UniqueFd> locks;
  for (const auto& account : pool) locks.push_back(OpenLockFile(runFd.Get(), account.uid));
  runFd.Reset();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool saidWaiting = false;
  size_t taken = pool.size();
  for (;;) {
    for (size_t i = 0; i < pool.size() && taken == pool.size(); ++i)
      if (locks[i].Valid() && flock(locks[i].Get(), LOCK_EX | LOCK_NB) == 0) taken = i;
    if (taken < pool.size() || std::chrono::steady_clock::now() >= deadline) break;
    if (!saidWaiting)
      services::DiagnosticOutput("Chromium waits for an account: " + Names(pool) +
                                 (pool.size() == 1 ? " is" : " are each") + " held by another run of the program");
    saidWaiting = true;
    std::this_thread::sleep_for(kRetryEvery);
  }
  if (taken == pool.size()) {
    services::DiagnosticOutput("Chromium is not started: " + Names(pool) + (pool.size() == 1 ? " was" : " were each") +
                               " held by another run of the program (or its lock in " + kRunFolder +
                               " could not be had), and Chromium runs only as an account no other run holds");
    return false;
  }
  lease.lock = std::move(locks[taken]);
  lease.name = pool[taken].name;
  lease.uid = pool[taken].uid;
  lease.gid = pool[taken].gid;
  return true;
}

void ForEachOtherAccount(const AccountLease& held, const std::function<void(uid_t, AccountHeld)>& visit) {
  std::string refusal;
  const std::vector<Account> pool = Pool(refusal, PoolUse::Sweep);
  platform::UniqueFd runFd(pool.empty() ? -1 : OpenRunFolder());
  if (!runFd.Valid()) return;
  for (const auto& account : pool) {
    if (held.Held() && account.uid == held.Uid()) continue;
    platform::UniqueFd lock = OpenLockFile(runFd.Get(), account.uid);
    if (!lock.Valid()) continue;
    // Visited with the lock held when no other run holds it.
    visit(account.uid, flock(lock.Get(), LOCK_EX | LOCK_NB) == 0 ? AccountHeld::ByNone : AccountHeld::ByAnother);
  }
}

bool EndAccountProcesses(uid_t uid, gid_t gid) {
  if (uid == 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + kEndBound;
  for (;;) {
    pid_t killer = fork();
    if (killer < 0) return false;
    if (killer == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
      if (setuid(0) == 0 || getuid() != uid || geteuid() != uid) _exit(126);  // no way back
      // Everything the account runs, also what left the browser's group or session
      // (the sender itself is spared).
      kill(-1, SIGKILL);
      _exit(0);
    }
    int status = 0;
    pid_t r;
    while ((r = waitpid(killer, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != killer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // What was forked while the signal went round is caught by the next round.
    if (!AnyAliveProcessOf(uid)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace wkechromium
