// The Windows engine's route to its browser, run for real: the stand-in browser is
// started with the pipe on fds 3 and 4 in a Job object, and the program's side of the
// channel talks to it. Each case runs against the 32-bit and the 64-bit stand-in (as
// Edge and Chrome are on 64-bit Windows), whose run-times read the hand-over block at
// their own pointer size.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chromium_process.h"
#include "devtools_pipe.h"
#include "fd_handover.h"
#include "launch_options.h"
#include "stand_in_path.h"
#include "testing/known_to_differ_under_wine.h"
#include "win32_text.h"

namespace wkechromium {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 20s;

bool Exists(const std::string& path) {
  return GetFileAttributesW(win32::Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp, length);
}

// A process by id, held so that its end can be awaited.
class Watched {
 public:
  explicit Watched(DWORD pid) : handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {}
  ~Watched() {
    if (handle) CloseHandle(handle);
  }
  bool Valid() const { return handle != nullptr; }
  bool EndsWithin(std::chrono::milliseconds bound) const {
    return handle && WaitForSingleObject(handle, static_cast<DWORD>(bound.count())) == WAIT_OBJECT_0;
  }
  DWORD ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    return code;
  }

 private:
  HANDLE handle;
};

std::string ReadWhole(const std::wstring& path, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char chunk[4096];
      DWORD n = 0;
      while (ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
      CloseHandle(file);
    }
    if (!text.empty()) return text;
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

// The program's side: the child, the channel and a reader thread that keeps what
// arrives.
class Route {
 public:
  ~Route() {
    pipe.Close();
    if (reader.joinable()) reader.join();
    process.Stop();
  }

  bool Start(std::vector<std::string> switches, const std::string& browser = StandInBrowserPath()) {
    if (!process.MakeProfileFolder()) return false;
    switches.push_back("--user-data-dir=" + process.ProfileFolder());
    if (!process.Start(LaunchOptions{browser, switches})) return false;
    pipe.Attach(process.CommandFd(), process.ReplyFd());
    reader = std::thread([this] {
      pipe.RunReader(
          [this](std::string_view message) {
            std::lock_guard<std::mutex> hold(lock);
            messages.emplace_back(message);
            arrived.notify_all();
          },
          [] {}, 50);
      std::lock_guard<std::mutex> hold(lock);
      ended = true;
      arrived.notify_all();
    });
    return true;
  }

  // The next message, or empty if none comes within the bound.
  std::string Next() {
    std::unique_lock<std::mutex> hold(lock);
    if (!arrived.wait_for(hold, kBound, [this] { return !messages.empty() || ended; }) || messages.empty())
      return {};
    std::string message = std::move(messages.front());
    messages.erase(messages.begin());
    return message;
  }

  ChromiumProcess process;
  DevToolsPipe pipe;

 private:
  std::thread reader;
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> messages;
  bool ended = false;
};

// Each pipe-route case, once with each stand-in browser.
class PipeRoute : public ::testing::TestWithParam<StandIn> {
 protected:
  std::string Browser() const { return StandInBrowserPath(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Browsers, PipeRoute, ::testing::Values(StandIn::X86, StandIn::X64),
                         [](const ::testing::TestParamInfo<StandIn>& info) {
                           return info.param == StandIn::X86 ? "X86" : "X64";
                         });

TEST_P(PipeRoute, TheGreetingIsAnswered) {
  Route route;
  ASSERT_TRUE(route.Start({}, Browser()));
  ASSERT_TRUE(route.pipe.Send(R"({"id":7,"method":"Browser.getVersion"})"));
  EXPECT_EQ(route.Next(), R"({"id":7,"result":{"product":"StandIn/1.0"}})");
}

TEST_P(PipeRoute, MessagesOfSeveralMegabytesCrossBothWays) {
  Route route;
  ASSERT_TRUE(route.Start({}, Browser()));
  std::vector<std::string> sent;
  for (size_t size : {size_t(10), size_t(6) << 20, size_t(300), size_t(3) << 20}) {
    std::string message = "{\"id\":1,\"params\":\"" + std::string(size, 'x') + "\"}";
    for (size_t i = 0; i < message.size(); i += 4093) message[i] = static_cast<char>('a' + i % 26);
    sent.push_back(message);
  }
  std::thread writer([&] {
    for (const auto& m : sent) ASSERT_TRUE(route.pipe.Send(m));
  });
  for (const auto& m : sent) {
    std::string got = route.Next();
    ASSERT_EQ(got.size(), m.size());
    EXPECT_TRUE(got == m);
  }
  writer.join();
}

TEST_P(PipeRoute, TheBrowserSeesTheEndWhenTheProgramClosesItsPipe) {
  Route route;
  ASSERT_TRUE(route.Start({}, Browser()));
  Watched child(static_cast<DWORD>(route.process.Pid()));
  ASSERT_TRUE(child.Valid());
  route.pipe.Close();
  ASSERT_TRUE(child.EndsWithin(kBound));
  EXPECT_EQ(child.ExitCode(), 0u) << "it left by itself, not killed by the job";
}

TEST_P(PipeRoute, ABrowserThatIgnoresTheEndGoesWithItsChildAndItsProfile) {
  std::wstring pidFile = TempFolder() + L"grandchild-" + std::to_wstring(GetCurrentProcessId());
  DeleteFileW(pidFile.c_str());
  Route route;
  ASSERT_TRUE(route.Start({"--ignore-eof", "--grandchild=" + win32::WideToUtf8(pidFile.c_str())}, Browser()));
  std::string grandchildPid = ReadWhole(pidFile, kBound);
  ASSERT_FALSE(grandchildPid.empty());
  Watched child(static_cast<DWORD>(route.process.Pid()));
  Watched grandchild(static_cast<DWORD>(std::stoul(grandchildPid)));
  ASSERT_TRUE(child.Valid() && grandchild.Valid());
  std::string profile = route.process.ProfileFolder();
  ASSERT_TRUE(Exists(profile + "\\seen"));
  route.pipe.Close();
  route.process.Stop();
  EXPECT_TRUE(child.EndsWithin(kBound));
  EXPECT_TRUE(grandchild.EndsWithin(kBound));
  EXPECT_FALSE(Exists(profile));
  DeleteFileW(pidFile.c_str());
}

TEST_P(PipeRoute, CloseIsNotHeldUpByAWriteTheBrowserNeverTakes) {
  Route route;
  ASSERT_TRUE(route.Start({"--no-read"}, Browser()));
  std::string big(4u << 20, 'y');
  // Fills the pipe until a write waits; Close must end that wait and the write fails.
  auto writes = std::async(std::launch::async, [&] {
    for (int i = 0; i < 64; ++i)
      if (!route.pipe.Send(big)) return true;
    return false;
  });
  std::this_thread::sleep_for(500ms);
  auto closing = std::async(std::launch::async, [&] { route.pipe.Close(); });
  ASSERT_EQ(closing.wait_for(kBound), std::future_status::ready);
  ASSERT_EQ(writes.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(writes.get()) << "a write failed once the channel closed";
}

TEST_P(PipeRoute, AKilledProgramTakesItsBrowserAndGrandchildAlong) {
  std::wstring folder = TempFolder();
  std::wstring report = folder + L"route-host-" + std::to_wstring(GetCurrentProcessId());
  std::wstring pidFile = report + L"-grandchild";
  DeleteFileW(report.c_str());
  DeleteFileW(pidFile.c_str());
  std::string host = StandInBrowserPath();
  host.replace(host.rfind("stand_in_browser.exe"), std::string::npos, "pipe_route_host.exe");
  std::wstring commandLine = win32::QuoteArgument(win32::Utf8ToWide(host)) + L" " + win32::QuoteArgument(report) +
                             L" " + win32::QuoteArgument(pidFile) + (GetParam() == StandIn::X64 ? L" x64" : L"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &started));
  CloseHandle(started.hThread);
  std::string lines = ReadWhole(report, kBound);
  std::string grandchildPid = ReadWhole(pidFile, kBound);
  ASSERT_FALSE(lines.empty());
  ASSERT_FALSE(grandchildPid.empty());
  size_t newline = lines.find('\n');
  Watched child(static_cast<DWORD>(std::stoul(lines.substr(0, newline))));
  Watched grandchild(static_cast<DWORD>(std::stoul(grandchildPid)));
  std::string profile = lines.substr(newline + 1);
  profile = profile.substr(0, profile.find_first_of("\r\n"));
  ASSERT_TRUE(child.Valid() && grandchild.Valid());

  TerminateProcess(started.hProcess, 9);
  WaitForSingleObject(started.hProcess, INFINITE);
  CloseHandle(started.hProcess);
  EXPECT_TRUE(child.EndsWithin(kBound));
  EXPECT_TRUE(grandchild.EndsWithin(kBound));
  // Its profile outlived it; the next start sweeps it away (or another test's start
  // has already done so).
  ChromiumProcess next;
  ASSERT_TRUE(next.MakeProfileFolder());
  EXPECT_FALSE(Exists(profile));
  EXPECT_TRUE(Exists(next.ProfileFolder()));
  next.RemoveProfileFolder();
  DeleteFileW(report.c_str());
  DeleteFileW(pidFile.c_str());
}

// A %TEMP% and a browser path with spaces and Chinese characters reach the browser
// intact: it answers, and finds its profile where the program made it.
TEST_P(PipeRoute, SpacesAndChineseInTheTempFolderAndTheBrowserPath) {
  std::wstring oldTemp = TempFolder();
  std::wstring base = oldTemp + L"路由 测试 " + std::to_wstring(GetCurrentProcessId());
  std::wstring temp = base + L"\\临时 文件夹";
  std::wstring browserFolder = base + L"\\浏览器 目录";
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(browserFolder.c_str(), nullptr));
  std::wstring browser = browserFolder + L"\\标准 浏览器.exe";
  ASSERT_TRUE(CopyFileW(win32::Utf8ToWide(Browser()).c_str(), browser.c_str(), FALSE));
  wchar_t saved[2][MAX_PATH + 1] = {};
  GetEnvironmentVariableW(L"TEMP", saved[0], MAX_PATH + 1);
  GetEnvironmentVariableW(L"TMP", saved[1], MAX_PATH + 1);
  SetEnvironmentVariableW(L"TEMP", temp.c_str());
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  std::string profile;
  {
    Route route;
    bool started = route.Start({}, win32::WideToUtf8(browser.c_str()));
    SetEnvironmentVariableW(L"TEMP", saved[0]);
    SetEnvironmentVariableW(L"TMP", saved[1]);
    ASSERT_TRUE(started);
    profile = route.process.ProfileFolder();
    EXPECT_EQ(profile.rfind(win32::WideToUtf8(temp.c_str()), 0), 0u) << profile;
    ASSERT_TRUE(route.pipe.Send(R"({"id":3,"method":"Browser.getVersion"})"));
    EXPECT_EQ(route.Next(), R"({"id":3,"result":{"product":"StandIn/1.0"}})");
    EXPECT_TRUE(Exists(profile + "\\seen"));
  }
  EXPECT_FALSE(Exists(profile));
  DeleteFileW(browser.c_str());
  RemoveDirectoryW(browserFolder.c_str());
  RemoveDirectoryW(temp.c_str());
  RemoveDirectoryW(base.c_str());
}

// The browser that PROMO_CHROMIUM names, by a path with Chinese characters set through
// the system's wide interface (as Explorer and the shell pass it on), is the one
// started, whatever the ANSI code page.
TEST_P(PipeRoute, TheBrowserTheSettingNamesByAChinesePathStarts) {
  std::wstring folder = TempFolder() + L"张三的浏览器 " + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  std::wstring browser = folder + L"\\浏览器.exe";
  ASSERT_TRUE(CopyFileW(win32::Utf8ToWide(Browser()).c_str(), browser.c_str(), FALSE));
  ASSERT_TRUE(SetEnvironmentVariableW(L"PROMO_CHROMIUM", browser.c_str()));
  LaunchOptions options = MakeLaunchOptions(nullptr, "unused", false);
  SetEnvironmentVariableW(L"PROMO_CHROMIUM", nullptr);
  EXPECT_EQ(options.executable, win32::WideToUtf8(browser.c_str()));
  {
    Route route;
    ASSERT_TRUE(route.Start({}, options.executable));
    ASSERT_TRUE(route.pipe.Send(R"({"id":5,"method":"Browser.getVersion"})"));
    EXPECT_EQ(route.Next(), R"({"id":5,"result":{"product":"StandIn/1.0"}})");
  }
  DeleteFileW(browser.c_str());
  RemoveDirectoryW(folder.c_str());
}

// A browser that ends at once is explained: its exit code and its first words, read
// from its standard error while it ran.
TEST_P(PipeRoute, ABrowserThatEndsAtOnceLeavesItsExitCodeAndItsWords) {
  Route route;
  ASSERT_TRUE(route.Start({"--say=first words", "--say=a policy forbids remote debugging", "--exit=21"}, Browser()));
  EXPECT_EQ(route.Next(), "") << "it never answers";
  route.process.EndChild();
  EXPECT_EQ(route.process.HowItEnded().exitCode, 21);
  EXPECT_EQ(route.process.TakeOutput(), "first words | a policy forbids remote debugging");
}

// The child's environment is the program's without the configuration password.
TEST_P(PipeRoute, TheBrowserGetsNoPassword) {
  std::wstring report = TempFolder() + L"route-env-" + std::to_wstring(GetCurrentProcessId());
  SetEnvironmentVariableW(L"PROMO_CONFIG_PASSWORD", L"do-not-pass");
  SetEnvironmentVariableW(L"PROMO_ROUTE_MARK", L"passed");
  Route route;
  bool started = route.Start({"--environment=" + win32::WideToUtf8(report.c_str())}, Browser());
  SetEnvironmentVariableW(L"PROMO_CONFIG_PASSWORD", nullptr);
  ASSERT_TRUE(started);
  std::string environment = ReadWhole(report, kBound);
  EXPECT_NE(environment.find("PROMO_ROUTE_MARK=passed"), std::string::npos);
  EXPECT_EQ(environment.find("do-not-pass"), std::string::npos);
  EXPECT_EQ(environment.find("PROMO_CONFIG_PASSWORD"), std::string::npos);
  DeleteFileW(report.c_str());
}

// Of the program's inheritable handles only the two pipe ends reach the browser.
TEST_P(PipeRoute, TheBrowserInheritsNoHandleButItsPipe) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::wstring report = TempFolder() + L"route-handle-" + std::to_wstring(GetCurrentProcessId());
  Route route;
  ASSERT_TRUE(route.Start({"--handle=" + std::to_string(reinterpret_cast<uintptr_t>(event)) + "," +
                           win32::WideToUtf8(report.c_str())},
                          Browser()));
  std::string seen = ReadWhole(report, kBound);
  ASSERT_TRUE(route.pipe.Send(R"({"id":4,"method":"Browser.getVersion"})"));
  EXPECT_EQ(route.Next(), R"({"id":4,"result":{"product":"StandIn/1.0"}})") << "its pipe did reach it";
  CloseHandle(event);
  DeleteFileW(report.c_str());
  // Wine 8 hands every inheritable handle over to a 32-bit child, whatever the list
  // says; Windows keeps to the list, and so does Wine for a 64-bit child.
  std::optional<platform::testing::KnownToDifferUnderWine> differs;
  if (GetParam() == StandIn::X86) differs.emplace("PROC_THREAD_ATTRIBUTE_HANDLE_LIST is not kept");
  EXPECT_EQ(seen, "closed");
}

// What the program said on its diagnostic output (the C run-time's fd 2) while a piece
// of a test ran.
std::string SaidWhile(const std::function<void()>& body) {
  std::wstring path = TempFolder() + L"route-said-" + std::to_wstring(GetCurrentProcessId());
  std::fflush(stderr);
  int file = _wopen(path.c_str(), _O_CREAT | _O_TRUNC | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
  int saved = _dup(2);
  _dup2(file, 2);
  body();
  std::fflush(stderr);
  _dup2(saved, 2);
  _close(saved);
  _close(file);
  std::string said = ReadWhole(path, 100ms);
  DeleteFileW(path.c_str());
  return said;
}

std::string PeHead(uint16_t machine) {
  std::string head(0x200, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  head[0x3C] = static_cast<char>(0x80);
  head.replace(0x80, 4, std::string("PE\0\0", 4));
  head[0x84] = static_cast<char>(machine & 0xFF);
  head[0x85] = static_cast<char>(machine >> 8);
  return head;
}

TEST(HandOver, TheBrowsersMachineComesFromItsPeHeader) {
  struct Case {
    const char* what;
    std::string head;
    ImageMachine machine;
  };
  std::string beyond = PeHead(0x8664);
  beyond[0x3D] = 0x10;  // the PE header's offset past the bytes read
  std::string badSignature = PeHead(0x8664);
  badSignature[0x81] = 'X';
  const Case cases[] = {
      {"x86", PeHead(0x014C), ImageMachine::X86},
      {"x64", PeHead(0x8664), ImageMachine::X64},
      {"ARM64", PeHead(0xAA64), ImageMachine::Arm64},
      {"32-bit ARM", PeHead(0x01C4), ImageMachine::Unknown},
      {"no MZ", "ZM" + PeHead(0x014C).substr(2), ImageMachine::Unknown},
      {"a PE offset past the end", beyond, ImageMachine::Unknown},
      {"no PE signature", badSignature, ImageMachine::Unknown},
      {"too short", PeHead(0x014C).substr(0, 0x3E), ImageMachine::Unknown},
      {"a text", std::string("#!/bin/sh\nexec chromium \"$@\"\n"), ImageMachine::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(MachineOfImage(c.head), c.machine) << c.what;
  EXPECT_EQ(MachineOfExecutable(win32::Utf8ToWide(StandInBrowserPath(StandIn::X86)), nullptr), ImageMachine::X86);
  EXPECT_EQ(MachineOfExecutable(win32::Utf8ToWide(StandInBrowserPath(StandIn::X64)), nullptr), ImageMachine::X64);
}

TEST(HandOver, TheBlockHasSlotsOfTheBrowsersPointerSize) {
  for (ImageMachine machine : {ImageMachine::X86, ImageMachine::X64, ImageMachine::Arm64}) {
    const size_t slot = HandleSlotBytes(machine);
    ASSERT_EQ(slot, machine == ImageMachine::X86 ? 4u : 8u);
    std::vector<unsigned char> block = FdBlock(slot, 0x1234, 0x89ABCDEF);
    ASSERT_EQ(block.size(), 4 + 5 + 5 * slot);
    EXPECT_EQ(std::vector<unsigned char>(block.begin(), block.begin() + 9),
              (std::vector<unsigned char>{5, 0, 0, 0, 0, 0, 0, 0x09, 0x09}));
    auto slotBytes = [&](int fd) {
      return std::vector<unsigned char>(block.begin() + 9 + fd * slot, block.begin() + 9 + (fd + 1) * slot);
    };
    for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(slotBytes(fd), std::vector<unsigned char>(slot, 0xFF)) << fd;
    std::vector<unsigned char> command(slot, 0), reply(slot, 0);
    command[0] = 0x34, command[1] = 0x12;
    reply[0] = 0xEF, reply[1] = 0xCD, reply[2] = 0xAB, reply[3] = 0x89;
    EXPECT_EQ(slotBytes(3), command) << "zero-extended";
    EXPECT_EQ(slotBytes(4), reply) << "zero-extended";
  }
  EXPECT_EQ(HandleSlotBytes(ImageMachine::Unknown), 0u);
}

// A browser path that names no program of a known machine is not started: one line says
// which and why.
TEST(HandOver, AnExecutableOfNoKnownMachineIsNotStarted) {
  std::wstring base = TempFolder() + L"不是浏览器 " + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  std::wstring text = base + L"\\chrome.exe";
  HANDLE file = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "@echo off\r\n", 11, &written, nullptr);
  CloseHandle(file);
  for (const std::wstring& browser : {text, base + L"\\missing.exe"}) {
    ChromiumProcess process;
    ASSERT_TRUE(process.MakeProfileFolder());
    bool started = true;
    std::string said = SaidWhile([&] { started = process.Start(LaunchOptions{win32::WideToUtf8(browser.c_str()), {}}); });
    EXPECT_FALSE(started);
    EXPECT_EQ(process.Pid(), -1);
    EXPECT_NE(said.find("Chromium could not be started: " + win32::WideToUtf8(browser.c_str())), std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    process.RemoveProfileFolder();
  }
  DeleteFileW(text.c_str());
  RemoveDirectoryW(base.c_str());
}

void SetDefaultValue(HKEY root, const std::wstring& key, REGSAM view, const std::wstring& value) {
  HKEY opened = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
}

// Edge or Chrome as the machine's App Paths name them (a quoted value, in either
// registry view); the user's own App Paths, which any of the user's programs may
// write, are not asked; without any key, the usual install folders.
TEST(PipeRouteBrowser, TheInstalledBrowserComesFromTheMachinesAppPathsOrItsInstallFolder) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  std::wstring base = TempFolder() + L"app paths " + std::to_wstring(GetCurrentProcessId());
  std::wstring machine = base + L"\\machine edge.exe", user = base + L"\\user edge.exe";
  std::wstring chromeFolder = base + L"\\Google\\Chrome\\Application";
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  for (const wchar_t* part : {L"\\Google", L"\\Google\\Chrome", L"\\Google\\Chrome\\Application"})
    CreateDirectoryW((base + part).c_str(), nullptr);
  std::wstring source = win32::Utf8ToWide(StandInBrowserPath());
  for (const std::wstring& copy : {machine, user, chromeFolder + L"\\chrome.exe"})
    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
  ASSERT_EQ(InstalledChromium().find(win32::WideToUtf8(base.c_str())), std::string::npos) << "a clean start";

  SetDefaultValue(HKEY_CURRENT_USER, key, 0, user);
  SetDefaultValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, L"\"" + machine + L"\" ");
  EXPECT_EQ(InstalledChromium(), win32::WideToUtf8(machine.c_str()));
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
  EXPECT_EQ(InstalledChromium().find(win32::WideToUtf8(user.c_str())), std::string::npos);
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());

  wchar_t saved[MAX_PATH + 1] = {};
  DWORD had = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH + 1);
  SetEnvironmentVariableW(L"LOCALAPPDATA", base.c_str());
  std::string found = InstalledChromium();
  SetEnvironmentVariableW(L"LOCALAPPDATA", had ? saved : nullptr);
  EXPECT_EQ(found, win32::WideToUtf8((chromeFolder + L"\\chrome.exe").c_str()));

  for (const std::wstring& copy : {machine, user, chromeFolder + L"\\chrome.exe"}) DeleteFileW(copy.c_str());
  for (const wchar_t* part : {L"\\Google\\Chrome\\Application", L"\\Google\\Chrome", L"\\Google", L""})
    RemoveDirectoryW((base + part).c_str());
}

}  // namespace
}  // namespace wkechromium
