// A stand-in for Edge or Chrome in the pipe-route tests: it reads NUL-separated
// messages on the C run-time's fd 3 and writes its own on fd 4, as a browser started
// with --remote-debugging-pipe does. Browser.getVersion is answered; any other
// message comes back as it is. Exit 0 when its commands end.
//   --ignore-eof        stays after its commands end, until killed
//   --grandchild=FILE   first starts a copy of itself that only sleeps, and writes
//                       that copy's process id to FILE
//   --no-read           never reads its commands
//   --sleep             only sleeps
//   --user-data-dir=D   writes D\seen: the profile path reached it intact
//   --environment=FILE  writes its environment to FILE, one entry a line (UTF-8)
//   --handle=VALUE,FILE writes "open" or "closed" to FILE: whether the handle of that
//                       value (one of the parent's) reached it
//   --say=TEXT          writes TEXT and a line end on its standard error
//   --exit=CODE         ends at once with that exit code
// The settings PROMO_STAND_IN_SAY and PROMO_STAND_IN_EXIT do the same for a stand-in
// that the program starts (PROMO_CHROMIUM), whose switches are the program's.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "win32_text.h"
#include "win32_write.h"

namespace {

std::string IdOf(const std::string& message) {
  size_t at = message.find("\"id\":");
  if (at == std::string::npos) return "0";
  size_t end = message.find_first_not_of("0123456789", at + 5);
  return message.substr(at + 5, end - at - 5);
}

[[noreturn]] void SleepForever() {
  for (;;) Sleep(INFINITE);
}

void WriteText(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  win32::WriteAll(file, text.data(), static_cast<DWORD>(text.size()));
  CloseHandle(file);
}

void StartGrandchild(const std::wstring& pidFile) {
  wchar_t own[MAX_PATH * 2];
  GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
  std::wstring commandLine = L"\"" + std::wstring(own) + L"\" --sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(own, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &started))
    return;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  WriteText(pidFile, std::to_string(started.dwProcessId));
}

std::string EnvironmentText() {
  std::string text;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
    text += win32::WideToUtf8(entry) + "\n";
  }
  if (strings) FreeEnvironmentStringsW(strings);
  return text;
}

}  // namespace

int main() {
  wchar_t setting[1024];
  DWORD length = GetEnvironmentVariableW(L"PROMO_STAND_IN_SAY", setting, 1024);
  if (length > 0 && length < 1024) {
    std::fprintf(stderr, "%s\n", win32::WideToUtf8(setting).c_str());
    std::fflush(stderr);
  }
  length = GetEnvironmentVariableW(L"PROMO_STAND_IN_EXIT", setting, 1024);
  if (length > 0 && length < 1024) return static_cast<int>(std::wcstoul(setting, nullptr, 10));
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool ignoreEof = false, noRead = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--sleep") SleepForever();
    if (a == L"--ignore-eof") ignoreEof = true;
    if (a == L"--no-read") noRead = true;
    if (a.rfind(L"--grandchild=", 0) == 0) StartGrandchild(a.substr(13));
    if (a.rfind(L"--user-data-dir=", 0) == 0) WriteText(a.substr(16) + L"\\seen", "seen");
    if (a.rfind(L"--environment=", 0) == 0) WriteText(a.substr(14), EnvironmentText());
    if (a.rfind(L"--say=", 0) == 0) {
      std::fprintf(stderr, "%s\n", win32::WideToUtf8(a.substr(6).c_str()).c_str());
      std::fflush(stderr);
    }
    if (a.rfind(L"--exit=", 0) == 0) return static_cast<int>(std::wcstoul(a.c_str() + 7, nullptr, 10));
    if (a.rfind(L"--handle=", 0) == 0) {
      size_t comma = a.find(L',');
      HANDLE probe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoul(a.c_str() + 9, nullptr, 10)));
      DWORD flags = 0;
      WriteText(a.substr(comma + 1), GetHandleInformation(probe, &flags) ? "open" : "closed");
    }
  }
  HANDLE commands = reinterpret_cast<HANDLE>(_get_osfhandle(3));
  HANDLE replies = reinterpret_cast<HANDLE>(_get_osfhandle(4));
  if (commands == INVALID_HANDLE_VALUE || replies == INVALID_HANDLE_VALUE) return 3;
  if (noRead) SleepForever();
  std::string pending;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(commands, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr) || n == 0) break;
    pending.append(chunk.data(), n);
    size_t end;
    while ((end = pending.find('\0')) != std::string::npos) {
      std::string message = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::string reply = message.find("\"Browser.getVersion\"") != std::string::npos
                              ? "{\"id\":" + IdOf(message) + ",\"result\":{\"product\":\"StandIn/1.0\"}}"
                              : message;
      reply.push_back('\0');
      if (!win32::WriteAll(replies, reply.data(), static_cast<DWORD>(reply.size()))) return 4;
    }
  }
  if (ignoreEof) SleepForever();
  return 0;
}
