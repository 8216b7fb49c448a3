// The processes of this account: listing, termination, this process's own name and
// identifier. Names are program text (GBK bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace services {

struct ProcessInfo {
  uint32_t processId = 0;
  std::string exeName;     // executable file name without folder
  uint64_t startTime = 0;  // the system's start time of the process (clock ticks since boot)
};
// The processes of this process's account (on Windows: of its user, in its session)
// in the order the system lists them; empty when the list cannot be taken. Another
// account's processes are never listed, even for an administrator.
std::vector<ProcessInfo> ListProcesses();
bool TerminateProcessById(uint32_t processId);
// Terminates the process of that listing entry, and only it: when its identifier now
// names a process of another start time, executable name or account (session), nothing
// is done (false). Where the system cannot hold the process while it is checked, the
// checks come right before the termination.
bool TerminateListedProcess(const ProcessInfo& listed);
// Terminates the process whose executable has that name; when that could be another
// process than this one, this process itself is ended.
void TerminateProcessByName(const std::string& exeName);
std::string OwnExecutableName();
uint32_t OwnProcessId();
// Marks this process, for the product's installer and uninstaller, as a running copy
// of the product (on Windows the session's mutex "Local\CityPromo.running.<product>",
// held until the process ends; nothing on Linux, which has no installer).
void MarkProgramRunning(const std::string& product);

}  // namespace services
