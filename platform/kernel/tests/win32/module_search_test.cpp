// Libraries planted beside the program (as in a downloads folder) under the names of
// the system's graphics libraries, and of the system libraries the services call
// (WinHTTP, BCrypt, crypt32: not among the system's known DLLs), are never loaded; the
// engine is loaded from beside the program by its full path.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win32_text.h"

namespace {

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring own(path, length);
  return own.substr(0, own.find_last_of(L"\\/"));
}

std::wstring Lower(std::wstring text) {
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Runs the host in the folder; the lines it wrote.
std::string RunAndRead(const std::wstring& program, const std::wstring& folder) {
  std::wstring output = folder + L"\\output.txt";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  std::wstring commandLine = win32::QuoteArgument(program) + L" " + win32::QuoteArgument(output);
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      folder.c_str(), &startup, &started))
    return "CreateProcess failed: " + std::to_string(GetLastError());
  WaitForSingleObject(started.hProcess, 60000);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  std::string text;
  HANDLE file = CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char chunk[4096];
  DWORD n = 0;
  while (file != INVALID_HANDLE_VALUE && ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return text;
}

void RemoveFolder(const std::wstring& folder) {
  for (const wchar_t* name : {L"\\d3d9.dll", L"\\D2d1.dll", L"\\wke.dll", L"\\winhttp.dll", L"\\bcrypt.dll",
                              L"\\crypt32.dll", L"\\module_search_host.exe", L"\\output.txt", L"\\planted-was-loaded"})
    DeleteFileW((folder + name).c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(ModuleSearch, LibrariesPlantedBesideTheProgramAreNeverLoaded) {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring folder = std::wstring(temp, length) + L"planted-" + std::to_wstring(GetCurrentProcessId());
  RemoveFolder(folder);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  std::wstring own = OwnFolder();
  std::wstring host = folder + L"\\module_search_host.exe";
  ASSERT_TRUE(CopyFileW((own + L"\\module_search_host.exe").c_str(), host.c_str(), FALSE));
  std::wstring planted = own + L"\\planted_module.dll";
  for (const wchar_t* name : {L"\\d3d9.dll", L"\\D2d1.dll", L"\\wke.dll", L"\\winhttp.dll", L"\\bcrypt.dll",
                              L"\\crypt32.dll"})
    ASSERT_TRUE(CopyFileW(planted.c_str(), (folder + name).c_str(), FALSE));
  SetEnvironmentVariableW(L"PROMO_MODULE_DIR", nullptr);
  // Under Wine its own libraries come first unless told otherwise: as on Windows, a
  // library file the search finds is loaded.
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"winhttp,bcrypt,crypt32=n,b");

  std::string lines = RunAndRead(host, folder);

  wchar_t system[MAX_PATH];
  UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
  std::string systemFolder = win32::WideToUtf8(Lower(std::wstring(system, systemLength)).c_str());
  std::string lower = win32::WideToUtf8(Lower(win32::Utf8ToWide(lines)).c_str());
  size_t first = lower.find('\n'), second = lower.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos) << lines;
  EXPECT_EQ(lower.rfind(systemFolder + "\\d3d9.dll", 0), 0u) << lines;
  EXPECT_EQ(lower.find(systemFolder + "\\d2d1.dll", first + 1), first + 1) << lines;
  // The engine is the one beside the program (the package's place for it).
  std::string folderText = win32::WideToUtf8(Lower(folder).c_str());
  EXPECT_EQ(lower.find(folderText + "\\wke.dll", second + 1), second + 1) << lines;
  // The services' system libraries: from the system folder, or not loaded at all.
  size_t line = lower.find('\n', second + 1);
  int services = 0;
  while (line != std::string::npos && line + 1 < lower.size()) {
    size_t end = lower.find('\n', line + 1);
    std::string path = lower.substr(line + 1, end == std::string::npos ? std::string::npos : end - line - 1);
    EXPECT_TRUE(path == "none" || path.rfind(systemFolder + "\\", 0) == 0) << lines;
    ++services;
    line = end;
  }
  EXPECT_EQ(services, 3) << "the program did not run to its end:\n" << lines;
  EXPECT_EQ(lower.find(folderText + "\\winhttp.dll"), std::string::npos) << lines;

  RemoveFolder(folder);
}

}  // namespace
