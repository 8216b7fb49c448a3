// The Chromium child. On Linux: started with fork and execv (never through a shell)
// with the DevTools pipe on fds 3 (commands in) and 4 (replies out), in a process group
// of its own, killed by the kernel when the thread that forked it ends
// (PR_SET_PDEATHSIG), and killed as a group when this object goes. On Windows: the
// installed Edge or Chrome with the pipe on the C run-time's fds 3 and 4, in a Job
// object that ends it with the program; under Wine a Linux Chromium with a debugging
// port on loopback, reached by a WebSocket (win32/chromium_process_win32.cpp).
#pragma once

#include <sys/types.h>

#include <string>

#include "launch_options.h"

namespace wkechromium {

class ChromiumProcess {
 public:
  ChromiumProcess() = default;
  ~ChromiumProcess();
  ChromiumProcess(const ChromiumProcess&) = delete;
  ChromiumProcess& operator=(const ChromiumProcess&) = delete;

  // Makes the temporary profile folder; call before Start.
  bool MakeProfileFolder();
  const std::string& ProfileFolder() const { return profileFolder; }
  // For a start that ends before Start: nothing is left in the temporary folder.
  void RemoveProfileFolder();

  // Forks and execs. Call it from a thread that lives as long as the child should.
  // On success commandFd (write) and replyFd (read) are ours.
  bool Start(const LaunchOptions& options);

  // Closes our ends of the pipe, gives Chromium a moment to leave, then kills the
  // whole group and reaps the child. Removes the profile folder.
  void Stop();

  pid_t Pid() const { return pid; }
  int CommandFd() const { return commandFd; }
  int ReplyFd() const { return replyFd; }

 private:
  pid_t pid = -1;
  int commandFd = -1;
  int replyFd = -1;
  std::string profileFolder;
#ifdef _WIN32
  void* job = nullptr;
  void* processHandle = nullptr;
  int debuggingPort = 0;
#endif
};

#ifdef _WIN32
// The Chromium to start when PROMO_CHROMIUM names none: Edge or Chrome as the App Paths
// registry keys give them; under Wine, Debian's Chromium. Empty when none is found.
std::string InstalledChromium();
// Whether the Chromium started runs as root: only a Linux one under Wine can.
bool ChromiumRunsAsRoot();
#endif

}  // namespace wkechromium
