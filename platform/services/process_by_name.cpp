// Ending a process named by its executable, over each side's list and termination.
#include "process_end_self.h"
#include "services/processes.h"

namespace services {

// Every caller asks for the own executable's name, and another process of that name is
// an earlier instance of the program: terminating "the process found by that name"
// must end this one, not that one. Any other name ends the first process found by it.
void TerminateProcessByName(const std::string& exeName) {
  if (exeName == OwnExecutableName()) TerminateSelf();
  uint32_t self = OwnProcessId();
  for (const ProcessInfo& process : ListProcesses()) {
    if (process.exeName == exeName && process.processId != self) {
      TerminateListedProcess(process);
      return;
    }
  }
}

}  // namespace services
