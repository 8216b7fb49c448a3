// The Chromium child on Windows: Edge or Chrome (or whatever PROMO_CHROMIUM names),
// started with --remote-debugging-pipe and the pipe on the C run-time's fds 3 and 4,
// handed over in STARTUPINFO's cbReserved2/lpReserved2 at the browser's own pointer
// size (fd_handover.h). Only those two handles and the pipe of its standard output and
// error (child_output.h) are inherited; the
// child runs in a Job object that ends it, and whatever it started, with the program.
// Its environment is the program's without the configuration password. Its profile
// lives in %TEMP%\wke-chromium-XXXXXXXXXXXX, holding "owner.pid", and is removed once
// the job holds no process; profiles of programs that were killed are swept at the
// next start.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../chromium_process.h"
#include "child_output.h"
#include "fd_handover.h"
#include "pipe_pair.h"
#include "profile_folders.h"
#include "services/diagnostics.h"
#include "services/environment.h"
#include "win32_text.h"

namespace wkechromium {

namespace {

constexpr DWORD kGraceMs = 3000;
constexpr DWORD kJobEmptyWaitMs = 5000;
constexpr wchar_t kPasswordSetting[] = L"PROMO_CONFIG_PASSWORD";

// The program's environment block without the password.
std::vector<wchar_t> ChildEnvironment() {
  std::vector<wchar_t> block;
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings) {
    const size_t nameLength = wcslen(kPasswordSetting);
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
      if (_wcsnicmp(entry, kPasswordSetting, nameLength) == 0 && entry[nameLength] == L'=') continue;
      block.insert(block.end(), entry, entry + wcslen(entry) + 1);
    }
    FreeEnvironmentStringsW(strings);
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A thread attribute list that lets the child inherit exactly these handles.
class InheritList {
 public:
  InheritList(HANDLE first, HANDLE second, HANDLE third) : handles{first, second, third} {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      initialised = true;
      ok = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                     nullptr);
    }
  }
  ~InheritList() {
    if (initialised) DeleteProcThreadAttributeList(List());
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  bool Ok() const { return ok; }
  LPPROC_THREAD_ATTRIBUTE_LIST List() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data()); }

 private:
  HANDLE handles[3];
  std::vector<char> storage;
  bool initialised = false;
  bool ok = false;
};

HANDLE MakeJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Whether the job still holds a process; unknown counts as empty once terminated.
bool JobHasProcesses(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr))
    return false;
  return accounting.ActiveProcesses > 0;
}

}  // namespace

std::string ChromiumProcess::TakeOutput() {
  std::lock_guard<std::mutex> hold(endLock);
  return output ? output->Said() : std::string();
}

ChromiumProcess::Ending ChromiumProcess::HowItEnded() const { return {lastStatus.load(), 0}; }

ChromiumProcess::~ChromiumProcess() { Stop(); }

bool ChromiumProcess::MakeProfileFolder() {
  RemoveAbandonedProfiles();
  profileFolder = MakeOwnedProfileFolder();
  return !profileFolder.empty();
}

bool ChromiumProcess::Start(const LaunchOptions& options) {
  std::wstring executable = win32::Utf8ToWide(options.executable);
  // The pipe's handles reach the browser only in slots of its own pointer size.
  std::string why;
  size_t slotBytes = HandleSlotBytes(MachineOfExecutable(executable, &why));
  if (slotBytes == 0) {
    services::DiagnosticOutput("Chromium could not be started: " + options.executable + ": " + why);
    return false;
  }
  // Edge and Chrome log nothing on Windows unless asked: their errors, to explain an
  // early end (a policy that forbids remote debugging, say), come on standard error.
  std::wstring commandLine = win32::QuoteArgument(executable) + L" --enable-logging=stderr --log-level=2";
  for (const std::string& argument : options.switches)
    commandLine += L" " + win32::QuoteArgument(win32::Utf8ToWide(argument));

  PipePair pipes;
  if (!pipes.Open()) return false;
  auto said = std::make_shared<ChildOutput>();
  if (!said->Open()) return false;
  HANDLE created = MakeJob();
  if (!created) return false;

  std::vector<unsigned char> fds =
      FdBlock(slotBytes, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pipes.childCommandRead)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pipes.childReplyWrite)));
  InheritList inherit(pipes.childCommandRead, pipes.childReplyWrite, said->ChildEnd());
  if (!inherit.Ok()) {
    CloseHandle(created);
    return false;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.cbReserved2 = static_cast<WORD>(fds.size());
  startup.StartupInfo.lpReserved2 = fds.data();
  // Its standard output and error (the run-time's fds 1 and 2, which the block leaves
  // to them) come to us.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdOutput = said->ChildEnd();
  startup.StartupInfo.hStdError = said->ChildEnd();
  startup.lpAttributeList = inherit.List();
  std::vector<wchar_t> environment = ChildEnvironment();
  PROCESS_INFORMATION started{};
  bool ok = CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                               EXTENDED_STARTUPINFO_PRESENT,
                           environment.data(), nullptr, &startup.StartupInfo, &started);
  pipes.CloseChildEnds();
  said->StartReading();
  if (!ok) {
    CloseHandle(created);
    return false;
  }
  // Outside the job the child could outlive the program: it does not run at all.
  if (!AssignProcessToJobObject(created, started.hProcess)) {
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, kGraceMs);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    CloseHandle(created);
    return false;
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  job = created;
  processHandle = started.hProcess;
  lastStatus = -1;
  {
    std::lock_guard<std::mutex> hold(endLock);
    output = said;
  }
  pid = static_cast<pid_t>(started.dwProcessId);
  commandFd = static_cast<int>(reinterpret_cast<intptr_t>(pipes.TakeCommandWrite()));
  replyFd = static_cast<int>(reinterpret_cast<intptr_t>(pipes.TakeReplyRead()));
  return true;
}

int ChromiumProcess::CommandFd() const { return commandFd; }
int ChromiumProcess::ReplyFd() const { return replyFd; }

void ChromiumProcess::Stop() {
  // The channel's Close has closed the command pipe, which asks Chromium to quit.
  EndChild(kGraceMs);
  if (replyFd >= 0) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(replyFd)));
    replyFd = -1;
  }
  commandFd = -1;
}

void ChromiumProcess::EndChild(int graceMs) {
  std::lock_guard<std::mutex> hold(endLock);
  if (processHandle) {
    // A browser that was asked to quit (its command pipe closed) or has already gone
    // gets its moment to leave on its own: its own children end with it.
    WaitForSingleObject(processHandle, std::max(static_cast<DWORD>(graceMs), kGraceMs));
    DWORD code = STILL_ACTIVE;
    if (GetExitCodeProcess(processHandle, &code) && code != STILL_ACTIVE) lastStatus = static_cast<int>(code);
    CloseHandle(processHandle);
    processHandle = nullptr;
  }
  if (job) {
    // The job ends what is left; the profile goes once no process of it can hold a file.
    TerminateJobObject(job, 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJobEmptyWaitMs);
    while (JobHasProcesses(job) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CloseHandle(job);
    job = nullptr;
  }
  // Every holder of its output is gone with the job: the reading ends.
  if (output) output->Stop();
  pid = -1;
  if (!profileFolder.empty()) {
    RemoveProfileTree(profileFolder);
    profileFolder.clear();
  }
}

void ChromiumProcess::RemoveProfileFolder() { EndChild(0); }

}  // namespace wkechromium
