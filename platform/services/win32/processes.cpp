// Processes through the Tool Help snapshot, those of this process's user in this
// process's session only (an administrator's program lists and ends no other user's
// or session's); a process whose user cannot be read is not listed. A process's
// executable name is the last path element of its full image name where the process
// may be asked, else the snapshot's own name. Names are converted from UTF-16 to
// program text; a name that does not convert keeps the system's ANSI form.
#include <windows.h>

#include <sddl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <vector>

#include "../process_end_self.h"
#include "services/diagnostics.h"
#include "services/process_end.h"
#include "services/processes.h"
#include "services/text_codec.h"
#include "win32_text.h"

namespace services {
namespace {

std::string LastPathElement(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  std::string utf8 = win32::WideToUtf8(name.c_str());
  auto gbk = StrictUtf8ToGbk(utf8);
  return gbk ? *gbk : utf8;
}

std::wstring ImageNameOf(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return {};
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path / sizeof path[0];
  bool ok = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  return ok ? std::wstring(path, size) : std::wstring();
}

// The creation time of a process (100 ns units), 0 when it cannot be read.
uint64_t StartTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The user of a process's token, as a security identifier in text form; empty when
// it cannot be read.
std::wstring UserOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  std::wstring text;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size > 0 && size < 4096) {
    std::vector<unsigned char> buffer(size);
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
      wchar_t* sid = nullptr;
      if (ConvertSidToStringSidW(user->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
      }
    }
  }
  CloseHandle(token);
  return text;
}

// Whether a process runs as this process's user, in this process's session.
bool OfThisUserAndSession(HANDLE process, DWORD processId) {
  static const std::wstring self = UserOf(GetCurrentProcess());
  DWORD session = 0, ownSession = 0;
  if (!ProcessIdToSessionId(processId, &session) || !ProcessIdToSessionId(GetCurrentProcessId(), &ownSession))
    return false;
  std::wstring user = UserOf(process);
  return session == ownSession && !self.empty() && user == self;
}

uint64_t StartTimeOf(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return 0;
  uint64_t time = StartTimeOf(process);
  CloseHandle(process);
  return time;
}


}  // namespace

void TerminateSelf() {
  // Terminated at once like the system's process termination: no end routine, no
  // destructors. The clean-ups run and buffered output is written first.
  RunEndCleanups();
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), 1);
  ExitProcess(1);
}

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> list;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return list;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == 0) continue;  // the idle process has no image
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;  // not ours to ask: not ours
    bool ours = OfThisUserAndSession(process, entry.th32ProcessID);
    CloseHandle(process);
    if (!ours) continue;
    std::wstring image = ImageNameOf(entry.th32ProcessID);
    std::string name = LastPathElement(image.empty() ? std::wstring(entry.szExeFile) : image);
    if (!name.empty()) list.push_back({entry.th32ProcessID, name, StartTimeOf(entry.th32ProcessID)});
  }
  CloseHandle(snapshot);
  return list;
}

bool TerminateProcessById(uint32_t processId) {
  if (processId == 0) return false;
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  if (!process) return false;
  bool ok = TerminateProcess(process, 1);
  CloseHandle(process);
  return ok;
}

bool TerminateListedProcess(const ProcessInfo& listed) {
  if (listed.processId == 0) return false;
  // The handle holds the process: its identifier cannot pass to another meanwhile.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, listed.processId);
  if (!process) return false;
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path / sizeof path[0];
  bool same = OfThisUserAndSession(process, listed.processId) && StartTimeOf(process) == listed.startTime &&
              QueryFullProcessImageNameW(process, 0, path, &size) &&
              LastPathElement(std::wstring(path, size)) == listed.exeName;
  bool ok = same && TerminateProcess(process, 1);
  CloseHandle(process);
  return ok;
}

std::string OwnExecutableName() {
  wchar_t path[MAX_PATH * 2];
  DWORD size = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  return LastPathElement(std::wstring(path, size));
}

uint32_t OwnProcessId() { return GetCurrentProcessId(); }

void MarkProgramRunning(const std::string& product) {
  auto name = StrictGbkToUtf8(product);
  if (!name || name->empty()) return;
  // Never closed: the system lets it go when the process ends, however it ends.
  if (!CreateMutexW(nullptr, FALSE, win32::Utf8ToWide("Local\\CityPromo.running." + *name).c_str()))
    DiagnosticOutput("the running copy's mark could not be made: an installer will not see this copy");
}

}  // namespace services
