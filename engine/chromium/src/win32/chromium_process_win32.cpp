// The Chromium child on Windows. On Windows itself: Edge or Chrome, started with
// --remote-debugging-pipe and the pipe on the C run-time's fds 3 and 4, which a parent
// hands over in STARTUPINFO's cbReserved2/lpReserved2 (a count, one flag byte per fd,
// one handle per fd), in a Job object that ends it when the program ends. Under Wine a
// Linux Chromium cannot take Windows handles: it is started with a debugging port
// chosen by itself (--remote-debugging-port=0), which it writes to the profile's
// DevToolsActivePort file, and reached by a WebSocket on loopback.
#include <winsock2.h>
#include <windows.h>

#include <bcrypt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "win32_text.h"
#include "../chromium_process.h"

namespace wkechromium {

namespace {

constexpr int kGraceMs = 1500;
constexpr int kPortWaitMs = 30000;
constexpr char kFolderPrefix[] = "wke-chromium-";
constexpr unsigned char kFdOpen = 0x01;
constexpr unsigned char kFdPipe = 0x08;

using UnixNameProc = char*(CDECL*)(const wchar_t*);
using DosNameProc = wchar_t*(CDECL*)(const char*);

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Wine's own path conversions (kernel32 exports of Wine only).
std::string UnixPathOf(const std::string& windowsPath) {
  auto convert = reinterpret_cast<UnixNameProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return windowsPath;
  char* unix = convert(win32::Utf8ToWide(windowsPath).c_str());
  if (!unix) return windowsPath;
  std::string path = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

std::string DosPathOf(const std::string& unixPath) {
  auto convert = reinterpret_cast<DosNameProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (!convert) return unixPath;
  wchar_t* dos = convert(unixPath.c_str());
  if (!dos) return unixPath;
  std::string path = win32::WideToUtf8(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}

std::string RegistryDefault(HKEY root, const std::wstring& key) {
  wchar_t value[MAX_PATH * 2];
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return {};
  return win32::WideToUtf8(value);
}

std::string Base64(const unsigned char* data, size_t size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < size; i += 3) {
    uint32_t n = uint32_t(data[i]) << 16;
    if (i + 1 < size) n |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// The answer a WebSocket server must give to the key: base64 of SHA-1 of key + GUID.
std::string AcceptFor(const std::string& key) {
  std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[20];
  BCRYPT_ALG_HANDLE sha1 = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0) >= 0 &&
            BCryptCreateHash(sha1, &hash, nullptr, 0, nullptr, 0, 0) >= 0 &&
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(text.data()), static_cast<ULONG>(text.size()), 0) >= 0 &&
            BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
  if (hash) BCryptDestroyHash(hash);
  if (sha1) BCryptCloseAlgorithmProvider(sha1, 0);
  return ok ? Base64(digest, sizeof digest) : std::string();
}

SOCKET ConnectLoopback(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  return s;
}

// The opening handshake; false unless the server switches protocols with the right
// accept value.
bool UpgradeToWebSocket(SOCKET s, int port, const std::string& path) {
  unsigned char nonce[16];
  if (BCryptGenRandom(nullptr, nonce, sizeof nonce, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) return false;
  std::string key = Base64(nonce, sizeof nonce);
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                        "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (send(s, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) return false;
  std::string response;
  char c;
  // Byte by byte up to the blank line: nothing of the first frame is taken with it.
  while (response.size() < 8192 && response.find("\r\n\r\n") == std::string::npos) {
    if (recv(s, &c, 1, 0) != 1) return false;
    response += c;
  }
  if (response.rfind("HTTP/1.1 101", 0) != 0) return false;
  std::string accept = AcceptFor(key);
  return !accept.empty() && response.find("Sec-WebSocket-Accept: " + accept + "\r\n") != std::string::npos;
}

// Waits for Chromium to write its port file: the port, then the browser's path.
bool ReadPortFile(const std::string& folder, int& port, std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPortWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(folder + "\\DevToolsActivePort");
    if (file >> port >> path && port > 0 && !path.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

std::string InstalledChromium() {
  if (UnderWine()) {
    std::string shell = DosPathOf(kHeadlessShell);
    return GetFileAttributesA(shell.c_str()) != INVALID_FILE_ATTRIBUTES ? shell : DosPathOf(kFullChromium);
  }
  for (const wchar_t* name : {L"msedge.exe", L"chrome.exe"})
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      std::string found =
          RegistryDefault(root, std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + name);
      if (!found.empty()) return found;
    }
  return {};
}

bool ChromiumRunsAsRoot() {
  if (!UnderWine()) return false;
  // Wine shows the Linux side's files on drive Z:, /proc among them.
  std::ifstream status("Z:\\proc\\self\\status");
  std::string word;
  while (status >> word)
    if (word == "Uid:") {
      long uid = -1;
      return status >> uid && uid == 0;
    }
  return false;
}

ChromiumProcess::~ChromiumProcess() { Stop(); }

bool ChromiumProcess::MakeProfileFolder() {
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(sizeof temp, temp);
  std::string base = length > 0 && length < sizeof temp ? std::string(temp, length) : ".\\";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                  random[4], random[5]);
    std::string folder = base + kFolderPrefix + suffix;
    if (CreateDirectoryA(folder.c_str(), nullptr)) {
      profileFolder = folder;
      return true;
    }
  }
  return false;
}

bool ChromiumProcess::Start(const LaunchOptions& options) {
  bool wine = UnderWine();
  std::string executable = options.executable;
  if (wine && !executable.empty() && executable[0] == '/') executable = DosPathOf(executable);
  std::wstring commandLine = win32::QuoteArgument(win32::Utf8ToWide(executable));
  for (std::string argument : options.switches) {
    if (wine && argument == "--remote-debugging-pipe") argument = "--remote-debugging-port=0";
    // A Linux Chromium under Wine names its profile by the Unix path.
    const std::string profileSwitch = "--user-data-dir=";
    if (wine && argument.rfind(profileSwitch, 0) == 0)
      argument = profileSwitch + UnixPathOf(argument.substr(profileSwitch.size()));
    commandLine += L" " + win32::QuoteArgument(win32::Utf8ToWide(argument));
  }

  if (wine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Wine starts the Linux program but gives no handle of it back.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
      return false;
    if (started.hThread) CloseHandle(started.hThread);
    if (started.hProcess) CloseHandle(started.hProcess);
    pid = static_cast<pid_t>(started.dwProcessId);
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return false;
    std::string path;
    int port = 0;
    if (!ReadPortFile(profileFolder, port, path)) return false;
    SOCKET s = ConnectLoopback(port);
    if (s == INVALID_SOCKET) return false;
    if (!UpgradeToWebSocket(s, port, path)) {
      closesocket(s);
      return false;
    }
    debuggingPort = port;
    commandFd = replyFd = static_cast<int>(s);
    return true;
  }

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE commandRead, commandWrite, replyRead, replyWrite;
  if (!CreatePipe(&commandRead, &commandWrite, &inheritable, 0)) return false;
  if (!CreatePipe(&replyRead, &replyWrite, &inheritable, 0)) {
    CloseHandle(commandRead);
    CloseHandle(commandWrite);
    return false;
  }
  // Our ends stay ours.
  SetHandleInformation(commandWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(replyRead, HANDLE_FLAG_INHERIT, 0);
  // fds 0 to 4: nothing on 0, 1 and 2; the command pipe's read end on 3, the reply
  // pipe's write end on 4.
  constexpr int kFds = 5;
  std::vector<unsigned char> block(sizeof(int) + kFds + kFds * sizeof(HANDLE), 0);
  int count = kFds;
  std::memcpy(block.data(), &count, sizeof count);
  unsigned char* flags = block.data() + sizeof(int);
  auto* handles = reinterpret_cast<HANDLE*>(flags + kFds);
  for (int fd = 0; fd < kFds; ++fd) {
    HANDLE none = INVALID_HANDLE_VALUE;
    std::memcpy(&handles[fd], &none, sizeof none);
  }
  flags[3] = kFdOpen | kFdPipe;
  flags[4] = kFdOpen | kFdPipe;
  std::memcpy(&handles[3], &commandRead, sizeof(HANDLE));
  std::memcpy(&handles[4], &replyWrite, sizeof(HANDLE));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.cbReserved2 = static_cast<WORD>(block.size());
  startup.lpReserved2 = block.data();
  PROCESS_INFORMATION started{};
  job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  bool ok = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                           nullptr, nullptr, &startup, &started);
  CloseHandle(commandRead);
  CloseHandle(replyWrite);
  if (!ok) {
    CloseHandle(commandWrite);
    CloseHandle(replyRead);
    return false;
  }
  if (job) AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  processHandle = started.hProcess;
  pid = static_cast<pid_t>(started.dwProcessId);
  commandFd = static_cast<int>(reinterpret_cast<intptr_t>(commandWrite));
  replyFd = static_cast<int>(reinterpret_cast<intptr_t>(replyRead));
  return true;
}

void ChromiumProcess::Stop() {
  if (debuggingPort > 0) {
    // Browser.close went out when the channel closed; Chromium is gone once its port
    // takes no more connections.
    closesocket(static_cast<SOCKET>(static_cast<unsigned>(commandFd)));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs * 2);
    while (std::chrono::steady_clock::now() < deadline) {
      SOCKET probe = ConnectLoopback(debuggingPort);
      if (probe == INVALID_SOCKET) break;
      closesocket(probe);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    debuggingPort = 0;
    commandFd = replyFd = -1;
  }
  if (processHandle) {
    // The closed command pipe asks Chromium to quit; the job ends whatever is left.
    WaitForSingleObject(processHandle, kGraceMs);
    CloseHandle(processHandle);
    processHandle = nullptr;
  }
  if (job) {
    TerminateJobObject(job, 1);
    CloseHandle(job);
    job = nullptr;
  }
  if (replyFd >= 0) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(replyFd)));
    replyFd = -1;
  }
  commandFd = -1;
  pid = -1;
  RemoveProfileFolder();
}

// Chromium gone: the Job object ends what is left; the profile goes with Stop.
void ChromiumProcess::EndChild(int) {}

void ChromiumProcess::RemoveProfileFolder() {
  if (profileFolder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(profileFolder, ignored);
  profileFolder.clear();
}

}  // namespace wkechromium
