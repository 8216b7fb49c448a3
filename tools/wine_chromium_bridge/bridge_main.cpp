// A browser for the Windows program under Wine, for tests and the demo. The engine
// starts it as its Chromium (PROMO_CHROMIUM names it) with the DevTools pipe on the C
// run-time's fds 3 and 4, the one route the program has. A Linux Chromium cannot take
// Windows handles, so the bridge has its Linux helper (chromium_helper.py, beside it,
// or PROMO_BRIDGE_HELPER) start the Linux Chromium on two FIFOs in a private folder,
// and relays both directions: program -> "commands" FIFO, "replies" FIFO -> program.
// The program closing its pipe reaches Chromium as the end of its commands; the bridge
// leaves once the replies end (Chromium and its profile gone). Nothing listens on a
// port. The Linux Chromium is PROMO_BRIDGE_CHROMIUM, else Debian's full Chromium. Built
// 64-bit (tools/win64), as Edge and Chrome are on users' machines; 32-bit for a
// 32-bit prefix.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "win32_text.h"
#include "win32_write.h"
#include "wine_paths.h"

namespace {

constexpr char kHandshake[] = "wke-bridge-ready\n";
constexpr DWORD kChunk = 1u << 20;
constexpr int kBoundMs = 30000;

void Say(const std::string& text) {
  std::fprintf(stderr, "chromium_bridge: %s\n", text.c_str());
  std::fflush(stderr);
}

std::wstring Setting(const wchar_t* name) {
  wchar_t value[4096];
  DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring own(path, length);
  return own.substr(0, own.find_last_of(L"\\/"));
}

// The Linux Chromium, as a Unix path.
std::string LinuxChromium() {
  std::wstring named = Setting(L"PROMO_BRIDGE_CHROMIUM");
  if (!named.empty()) return win32::WideToUtf8(named.c_str());
  // The full browser, as Edge and Chrome are, in its headless mode (--headless): not
  // the separate headless shell the Linux program starts.
  for (const char* candidate : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
    if (Exists(wineside::DosPathOf(candidate))) return candidate;
  return {};
}

// A fresh name for the FIFO folder, beside the profile (the helper makes it, 0700).
std::string FifoFolderFor(const std::string& profileUnixPath) {
  unsigned seed = GetCurrentProcessId() ^ GetTickCount();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-bridge-%lu-%08x", GetCurrentProcessId(), seed * 2654435761u);
  return profileUnixPath + suffix;
}

bool StartHelper(const std::string& fifoFolder, const std::string& chromium, const std::vector<std::string>& switches) {
  std::wstring helper = Setting(L"PROMO_BRIDGE_HELPER");
  helper = helper.empty() ? OwnFolder() + L"\\chromium_helper.py" : wineside::DosPathOf(win32::WideToUtf8(helper.c_str()));
  std::wstring commandLine = win32::QuoteArgument(helper) + L" " +
                             win32::QuoteArgument(win32::Utf8ToWide(fifoFolder)) + L" " +
                             win32::QuoteArgument(win32::Utf8ToWide(chromium));
  for (const auto& s : switches) commandLine += L" " + win32::QuoteArgument(win32::Utf8ToWide(s));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // Wine starts a Unix program without handing it any handle.
  if (!CreateProcessW(helper.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    Say("the helper could not be started: " + win32::WideToUtf8(helper.c_str()));
    return false;
  }
  if (started.hThread) CloseHandle(started.hThread);
  if (started.hProcess) CloseHandle(started.hProcess);
  return true;
}

// Opens one FIFO of the helper's, retrying while the helper is not at its end yet.
HANDLE OpenFifo(const std::wstring& path, DWORD access, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    Sleep(10);
  }
  return INVALID_HANDLE_VALUE;
}

// Reads the helper's handshake off the replies FIFO. Before the helper's end is open a
// read gives 0 bytes; only after the handshake does 0 bytes mean the end.
bool ReadHandshake(HANDLE replies, std::chrono::steady_clock::time_point deadline) {
  std::string got;
  while (got.size() < sizeof kHandshake - 1) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    char c;
    DWORD n = 0;
    if (!ReadFile(replies, &c, 1, &n, nullptr)) return false;
    if (n == 0) {
      Sleep(10);
      continue;
    }
    got += c;
  }
  return got == kHandshake;
}

// Copies until the source ends or the destination goes; then closes the destination,
// which passes the end on.
void Relay(HANDLE from, HANDLE to) {
  std::vector<char> chunk(kChunk);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(from, chunk.data(), kChunk, &n, nullptr) || n == 0) break;
    if (!win32::WriteAll(to, chunk.data(), n)) break;
  }
  CloseHandle(to);
}

}  // namespace

int main() {
  HANDLE fromProgram = reinterpret_cast<HANDLE>(_get_osfhandle(3));
  HANDLE toProgram = reinterpret_cast<HANDLE>(_get_osfhandle(4));
  if (fromProgram == INVALID_HANDLE_VALUE || toProgram == INVALID_HANDLE_VALUE) {
    Say("no DevTools pipe on fds 3 and 4");
    return 2;
  }
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> switches;
  std::string profile;
  const std::string profileSwitch = "--user-data-dir=";
  for (int i = 1; argv && i < argc; ++i) {
    std::string s = win32::WideToUtf8(argv[i]);
    // The Linux Chromium names its profile by the Unix path.
    if (s.rfind(profileSwitch, 0) == 0) {
      profile = wineside::UnixPathOf(s.substr(profileSwitch.size()));
      s = profileSwitch + profile;
    }
    switches.push_back(s);
  }
  if (argv) LocalFree(argv);
  std::string chromium = LinuxChromium();
  if (chromium.empty() || profile.empty()) {
    Say(chromium.empty() ? "no Linux Chromium found (PROMO_BRIDGE_CHROMIUM names it)" : "no --user-data-dir given");
    return 2;
  }
  std::string fifoFolder = FifoFolderFor(profile);
  if (!StartHelper(fifoFolder, chromium, switches)) return 2;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  std::wstring folder = wineside::DosPathOf(fifoFolder);
  while (!Exists(folder + L"\\ready")) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Say("the helper did not make its FIFOs");
      return 2;
    }
    Sleep(10);
  }
  HANDLE commands = OpenFifo(folder + L"\\commands", GENERIC_WRITE, deadline);
  HANDLE replies = commands == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE
                                                     : OpenFifo(folder + L"\\replies", GENERIC_READ, deadline);
  if (replies == INVALID_HANDLE_VALUE || !ReadHandshake(replies, deadline)) {
    Say("the helper's FIFOs could not be opened");
    return 2;
  }
  std::thread toChromium(Relay, fromProgram, commands);
  Relay(replies, toProgram);
  // Chromium is gone: nothing more can be sent to it.
  CloseHandle(replies);
  toChromium.detach();
  return 0;
}
