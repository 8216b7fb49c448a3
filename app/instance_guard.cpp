#include "app/instance_guard.h"

#include "app/main_window.h"
#include "app/startup_message_box.h"
#include "promo/app_state.h"
#include "services/process_end.h"
#include "services/processes.h"
#include "ui/form.h"
#include "win/user.h"

namespace {

// The process that owns the main window. Without a main window, or when the owner
// cannot be read, the own identifier stands in: an identifier of 0 would make this
// process look like an earlier instance of itself.
uint32_t OwnProcessIdentifier() {
  DWORD owner = 0;
  if (ui::HasMainForm()) GetWindowThreadProcessId(ui::MainForm().Handle(), &owner);
  return owner != 0 ? owner : services::OwnProcessId();
}

}  // namespace

void GuardSingleInstance() {
  AppState.processList.clear();
  for (const services::ProcessInfo& process : services::ListProcesses())
    AppState.processList.push_back({process.processId, process.exeName, process.startTime});
  uint32_t self = OwnProcessIdentifier();
  std::string target = AppState.productName + ".exe";
  size_t count = AppState.processList.size();
  for (size_t position = 0; position < count; ++position) {
    const ProcessEntry& entry = AppState.processList[position];
    if (entry.exeName != target || entry.processId == self) continue;
    int answer = StartupMessageBox("程序已经运行，是否关闭前一个进程", 4, "程序已运行");
    if (answer != IDYES) services::EndProgram(0);
    // Only the process listed, even after a long question: an identifier that now
    // names another process is left alone. A failed termination goes on as if it had
    // succeeded.
    services::TerminateListedProcess({entry.processId, entry.exeName, entry.startTime});
  }
}
