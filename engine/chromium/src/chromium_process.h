// The Chromium child. On Linux: started with fork and execv (never through a shell)
// with the DevTools pipe on fds 3 (commands in) and 4 (replies out), in a process group
// of its own, killed by the kernel when the thread that forked it ends
// (PR_SET_PDEATHSIG), and killed as a group when this object goes. On Windows: the
// installed Edge or Chrome with the pipe on the C run-time's fds 3 and 4, in a Job
// object that ends it with the program (win32/chromium_process.cpp).
//
// On Linux, its account is the program's own; a program started by root runs it as one
// of the product's unprivileged system accounts instead (posix/account_pool.h: held by
// this program alone, every process of it ended before the start and after the end),
// so that its sandbox can start; without that account there is no browser, said in one
// line.
// The child has PR_SET_NO_NEW_PRIVS and its profile as working folder. Its
// environment: the program's, without secrets; under another account HOME and the XDG
// folders point into its profile. Its sandbox is always on unless the operator asks
// otherwise (PROMO_CHROMIUM_NO_SANDBOX=1); its standard error is read by the program
// (and copied to PROMO_CHROMIUM_LOG when set), so that an early end can be explained.
// Profiles live in a base folder per account, wke-chromium-<uid>, in a folder no other
// account can have made first: the program's own XDG_RUNTIME_DIR (as root only one
// Chromium's account may pass through), else root's /run/citypromo (0711), else a fresh
// <TMPDIR or /tmp>/wke-chromium-run-XXXXXX (mkdtemp, removed at the end; those of
// killed programs are swept by the next start). Its owner record is the program's
// own (root's); one of another owner names no program. The base is
// always owned by the program's own account, never a link: mode 0700, or 0711 when
// root keeps it for Chromium's account (which can then reach its profile and change
// nothing else there). One "profile-XXXXXX" folder per program, holding "owner.pid",
// is made, filled and handed to the account through descriptors only (mkdirat,
// openat, fchown); removal is descriptor-relative too, from the base opened without
// following a link. Each start first removes the profiles whose program is gone
// (killed without its end), under every account of the pool; no link is followed.
// What only one target needs is in its chromium_child.h (posix/, win32/).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>

#include "chromium_child.h"
#include "launch_options.h"

namespace wkechromium {

class ChromiumProcess : private ChromiumChild {
 public:
  ChromiumProcess() = default;
  ~ChromiumProcess();
  ChromiumProcess(const ChromiumProcess&) = delete;
  ChromiumProcess& operator=(const ChromiumProcess&) = delete;

  // Chooses the account and makes the profile folder; call before Start. False (said
  // on the diagnostic output) when no safe folder can be had.
  bool MakeProfileFolder();
  // What Chromium wrote on its standard error, on one line and bounded (its last
  // words on Linux, its first on Windows); complete once EndChild has reaped it.
  std::string TakeOutput();
  const std::string& ProfileFolder() const { return profileFolder; }
  // For a start that ends before Start: nothing is left in the temporary folder.
  void RemoveProfileFolder();

  // Forks and execs. Call it from a thread that lives as long as the child should.
  // On success CommandFd (write) and ReplyFd (read) are ours.
  bool Start(const LaunchOptions& options);

  // Closes our ends of the pipe, gives Chromium a moment to leave, then kills the
  // whole group and reaps the child. Removes the profile folder.
  void Stop();
  // Chromium has gone or must go at once: kills what is left of its group, reaps it
  // and removes the profile folder. Safe from any thread, and more than once.
  void EndChild(int graceMs = 0);

  pid_t Pid() const { return pid; }
  // How the last child ended, once EndChild has reaped it: its exit code, or the signal
  // that ended it (Linux); exitCode -1 and signal 0 before.
  struct Ending {
    int exitCode = -1;
    int signal = 0;
  };
  Ending HowItEnded() const;
  // Our ends of the pipe while Chromium runs (Windows: its pipe handles).
  int CommandFd() const;
  int ReplyFd() const;

 private:
  pid_t pid = -1;
  std::string profileFolder;
  std::mutex endLock;  // guards pid, the child's handles and profileFolder during EndChild
  std::atomic<int> lastStatus{-1};  // a waitpid status on Linux, the exit code on Windows
};

}  // namespace wkechromium
