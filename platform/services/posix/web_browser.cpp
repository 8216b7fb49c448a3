// The default web browser: the opener program (xdg-open, or the program named by the
// setting PROMO_BROWSER_OPENER) is started directly with the address as its one
// argument, never through a shell, so no character of the address can become a
// command. The opener is not waited for; a detached thread reaps it.
//
// A program started by root never opens a web page as root: the opener runs as the
// account that started it (sudo's SUDO_UID, pkexec's PKEXEC_UID), with that account's
// groups, HOME, USER and LOGNAME; when no such account is known nothing is opened, and
// that is said in one line.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "services/diagnostics.h"
#include "services/environment.h"
#include "services/text_codec.h"
#include "services/web_browser.h"

namespace services {
namespace {

void ReapInBackground(pid_t child) {
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// The account that started a program now running as root: SUDO_UID or PKEXEC_UID,
// when it names an existing account other than root.
const passwd* StartingAccount() {
  for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
    const char* text = std::getenv(name);
    if (!text || !*text) continue;
    char* end = nullptr;
    unsigned long uid = std::strtoul(text, &end, 10);
    if (*end != '\0' || uid == 0 || uid > 0x7fffffffUL) continue;
    if (const passwd* entry = getpwuid(static_cast<uid_t>(uid)); entry && entry->pw_uid != 0) return entry;
  }
  return nullptr;
}

// The executable the opener's name stands for: itself when it holds a slash, else the
// first executable of that name on PATH. Empty when there is none.
std::string ResolvedOpener(const std::string& opener) {
  if (opener.find('/') != std::string::npos) return access(opener.c_str(), X_OK) == 0 ? opener : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t colon = folders.find(':', start);
    std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + opener;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

// Starts the opener as the account; false when it could not be started.
bool StartAs(const passwd& account, const std::string& opener, std::string address,
             std::vector<std::string> environment) {
  std::string executable = ResolvedOpener(opener);
  if (executable.empty()) return false;
  // Copied at once: the account's entry lives in the system's own buffer.
  const std::string user = account.pw_name ? account.pw_name : "";
  const std::string home = account.pw_dir && *account.pw_dir ? account.pw_dir : "/";
  const uid_t uid = account.pw_uid;
  const gid_t gid = account.pw_gid;
  // The account's own home and names, not root's.
  std::vector<std::string> kept = EntriesWithout(std::move(environment), {"HOME", "USER", "LOGNAME", "MAIL"});
  kept.push_back("HOME=" + home);
  kept.push_back("USER=" + user);
  kept.push_back("LOGNAME=" + user);
  std::vector<char*> envp;
  for (auto& entry : kept) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string name = opener;
  char* argv[] = {name.data(), address.data(), nullptr};
  // Everything the child needs is at hand before fork: groups included.
  int groupCount = 64;
  std::vector<gid_t> groups(static_cast<size_t>(groupCount));
  if (getgrouplist(user.c_str(), gid, groups.data(), &groupCount) < 0) {
    groups.resize(static_cast<size_t>(groupCount > 0 ? groupCount : 1));
    if (getgrouplist(user.c_str(), gid, groups.data(), &groupCount) < 0) {
      groups.assign(1, gid);
      groupCount = 1;
    }
  }
  groups.resize(static_cast<size_t>(groupCount));
  // The exec's failure comes back on a pipe that a successful exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  platform::UniqueFd reportRead(report[0]), reportWrite(report[1]);
  pid_t child = fork();
  if (child == 0) {
    reportRead.Reset();
    int failure = 0;
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || setuid(0) == 0 ||
        geteuid() != uid) {
      failure = EPERM;
    } else {
      // Its own home, where it can be; the program's folder may be root's alone.
      if (chdir(home.c_str()) != 0) [[maybe_unused]] int ignored = chdir("/");
      execve(executable.c_str(), argv, envp.data());
      failure = errno;
    }
    [[maybe_unused]] ssize_t n = write(reportWrite.Get(), &failure, sizeof failure);
    _exit(127);
  }
  reportWrite.Reset();
  if (child < 0) return false;
  int failure = 0;
  ssize_t n;
  while ((n = read(reportRead.Get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  reportRead.Reset();
  ReapInBackground(child);
  return n == 0;
}

}  // namespace

bool OpenInDefaultBrowser(const std::string& url) {
  const char* configured = std::getenv("PROMO_BROWSER_OPENER");
  std::string opener = configured && *configured ? configured : "xdg-open";
  // Addresses are program text; the opener speaks UTF-8.
  auto converted = StrictGbkToUtf8(url);
  std::string address = converted ? *converted : url;
  // No address begins with "-"; such a text would be read as one of the opener's options.
  if (!address.empty() && address[0] == '-') return false;
  if (!AdmitWebAddress(address)) return false;
  // The opener (and the browser it starts) gets no secret of this program.
  std::vector<std::string> environment = EnvironmentForChildren();
  if (geteuid() == 0) {
    const passwd* account = StartingAccount();
    if (!account) {
      DiagnosticOutput("the web browser is not opened: the program runs as root, and no account that started it "
                       "is known (SUDO_UID or PKEXEC_UID) to open it as");
      return false;
    }
    return StartAs(*account, opener, address, std::move(environment));
  }
  char* argv[] = {opener.data(), address.data(), nullptr};
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  ReapInBackground(child);
  return true;
}

}  // namespace services
