// Processes from /proc: those of this process's account only (real and effective
// user both this process's), so that even root lists and ends no other account's
// program. An entry's executable name is the last path element of the
// /proc/<pid>/exe link, and nothing else: a process whose link cannot be read (a
// kernel thread) is not listed, since a command line is chosen by whoever started the
// process. Names are converted from UTF-8 to program text; a name that does not
// convert is kept as its raw bytes. The start time comes from /proc/<pid>/stat.
// Termination holds the process by a pidfd where the kernel has pidfd_open; where it
// has not, the start time, executable and account are checked again right before the
// signal.
#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "../process_end_self.h"
#include "platform/unique_fd.h"
#include "services/process_end.h"
#include "services/processes.h"
#include "services/text_codec.h"

namespace services {
namespace {

std::string LastPathElement(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadLink(const std::string& path) {
  char buffer[4096];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string target(buffer, static_cast<size_t>(n));
  // The kernel marks the link of an executable that was removed or replaced.
  const std::string deleted = " (deleted)";
  if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
    target.resize(target.size() - deleted.size());
  return target;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string ToProgramText(const std::string& utf8) {
  auto converted = StrictUtf8ToGbk(utf8);
  return converted ? *converted : utf8;
}

// The executable's file name of a process, in UTF-8; empty when it cannot be read.
std::string ExecutableNameOf(const std::string& procDir) {
  std::string target = ReadLink(procDir + "/exe");
  return target.empty() ? std::string() : LastPathElement(target);
}

// Field 22 of /proc/<pid>/stat, after the command name in parentheses (which may hold
// blanks and parentheses itself); 0 when it cannot be read.
uint64_t StartTimeOf(const std::string& procDir) {
  std::string stat = ReadSmallFile(procDir + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  const char* at = stat.c_str() + close + 1;
  for (int field = 3; field < 22 && *at; ++field) {
    while (*at == ' ') ++at;
    while (*at && *at != ' ') ++at;
  }
  return std::strtoull(at, nullptr, 10);
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Whether the process runs as this process's account: its real and effective user
// (the "Uid:" line of /proc/<pid>/status) are both this process's.
bool OfThisAccount(const std::string& procDir) {
  std::string status = ReadSmallFile(procDir + "/status");
  size_t at = status.find("\nUid:");
  if (at == std::string::npos) return false;
  char* end = nullptr;
  unsigned long real = std::strtoul(status.c_str() + at + 5, &end, 10);
  if (end == status.c_str() + at + 5) return false;
  const char* next = end;
  unsigned long effective = std::strtoul(next, &end, 10);
  if (end == next) return false;
  return real == getuid() && effective == geteuid();
}

// Whether the process of that identifier is still the one listed: same account,
// start time and executable name.
bool StillAsListed(const ProcessInfo& listed) {
  std::string dir = "/proc/" + std::to_string(listed.processId);
  return OfThisAccount(dir) && StartTimeOf(dir) == listed.startTime &&
         ToProgramText(ExecutableNameOf(dir)) == listed.exeName;
}

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};


}  // namespace

void TerminateSelf() {
  // Terminated at once like the system's process termination: no end routine, no
  // destructors. Buffered output is written first so that what was said is not lost,
  // and the clean-ups run (nothing of the browser's profile may stay behind).
  RunEndCleanups();
  fflush(nullptr);
  kill(getpid(), SIGKILL);
  _exit(1);
}

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> list;
  std::unique_ptr<DIR, DirClose> proc(opendir("/proc"));
  if (!proc) return list;
  while (dirent* entry = readdir(proc.get())) {
    char* end = nullptr;
    unsigned long pid = strtoul(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == 0) continue;
    std::string dir = std::string("/proc/") + entry->d_name;
    if (!OfThisAccount(dir)) continue;  // another account's, or gone
    std::string name = ExecutableNameOf(dir);
    if (name.empty()) continue;  // gone while we looked, or a kernel thread
    list.push_back({static_cast<uint32_t>(pid), ToProgramText(name), StartTimeOf(dir)});
  }
  return list;
}

bool TerminateProcessById(uint32_t processId) {
  if (processId == 0 || processId > 0x7fffffffu) return false;
  return kill(static_cast<pid_t>(processId), SIGKILL) == 0;
}

bool TerminateListedProcess(const ProcessInfo& listed) {
  if (listed.processId == 0 || listed.processId > 0x7fffffffu) return false;
  const pid_t pid = static_cast<pid_t>(listed.processId);
  // Held by a descriptor, the process cannot be swapped for another under the same
  // identifier; it is then checked to be the one listed, and only then signalled.
  platform::UniqueFd pidfd(PidfdOpen(pid));
  if (pidfd.Valid())
    return StillAsListed(listed) && syscall(SYS_pidfd_send_signal, pidfd.Get(), SIGKILL, nullptr, 0) == 0;
  if (errno == ESRCH) return false;  // gone
  // A kernel without pidfd_open (or a filter that refuses it): everything is checked
  // again right before the signal, leaving no time for the identifier to pass on.
  return StillAsListed(listed) && kill(pid, SIGKILL) == 0;
}

std::string OwnExecutableName() {
  std::string target = ReadLink("/proc/self/exe");
  return ToProgramText(LastPathElement(target));
}

uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }

void MarkProgramRunning(const std::string&) {}

}  // namespace services
