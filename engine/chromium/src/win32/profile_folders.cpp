#include "profile_folders.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "win32_text.h"
#include "system_function.h"

namespace wkechromium {

namespace {

// From the system folder only (system_function.h).
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptGenRandom);

constexpr wchar_t kPrefix[] = L"wke-chromium-";
constexpr wchar_t kOwnerFile[] = L"owner.pid";
// A folder without an owner this old was left by a start that was cut short.
constexpr unsigned long long kOwnerlessAge100ns = 60ull * 10000000ull;

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring folder = length > 0 && length <= MAX_PATH ? std::wstring(temp, length) : L".\\";
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

unsigned long long AsNumber(const FILETIME& time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

unsigned long long CreationTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  return GetProcessTimes(process, &created, &exited, &kernel, &user) ? AsNumber(created) : 0;
}

bool WriteOwner(const std::wstring& folder) {
  HANDLE file = CreateFileW((folder + L"\\" + kOwnerFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char text[64];
  int length = std::snprintf(text, sizeof text, "%lu %llu", GetCurrentProcessId(),
                             CreationTimeOf(GetCurrentProcess()));
  DWORD written = 0;
  bool ok = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) && written == DWORD(length);
  CloseHandle(file);
  return ok;
}

// Whether the program named in the folder's owner file still runs. A process id is
// reused, so its creation time must match as well.
bool OwnerRuns(const std::wstring& folder, const FILETIME& folderCreated) {
  HANDLE file = CreateFileW((folder + L"\\" + kOwnerFile).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return AsNumber(now) - AsNumber(folderCreated) < kOwnerlessAge100ns;
  }
  char text[64] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  unsigned long pid = 0;
  unsigned long long created = 0;
  if (std::sscanf(text, "%lu %llu", &pid, &created) != 2) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // another account's: left alone
  bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT && CreationTimeOf(process) == created;
  CloseHandle(process);
  return runs;
}

void RemoveTreeWide(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      DWORD attributes = found.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTreeWide(path);
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(path.c_str());  // the junction itself
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

std::string MakeOwnedProfileFolder() {
  std::wstring base = TempFolder();
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6] = {};
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) return {};
    wchar_t suffix[16];
    std::swprintf(suffix, 16, L"%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3], random[4],
                  random[5]);
    std::wstring folder = base + kPrefix + suffix;
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return {};
    }
    if (!WriteOwner(folder)) {
      RemoveTreeWide(folder);
      return {};
    }
    return win32::WideToUtf8(folder.c_str());
  }
  return {};
}

void RemoveAbandonedProfiles() {
  std::wstring base = TempFolder();
  std::vector<std::wstring> abandoned;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW((base + kPrefix + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    std::wstring folder = base + found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (!OwnerRuns(folder, found.ftCreationTime)) abandoned.push_back(folder);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const auto& folder : abandoned) RemoveTreeWide(folder);
}

void RemoveProfileTree(const std::string& folder) {
  if (!folder.empty()) RemoveTreeWide(win32::Utf8ToWide(folder));
}

}  // namespace wkechromium
