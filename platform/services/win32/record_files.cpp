// The records' file operations on Windows: wide paths (a user's folder may hold any
// character), %LOCALAPPDATA% from the shell.
#include <windows.h>

#include <shlobj.h>

#include "win32_text.h"
#include "../record_files.h"

namespace services::records {

const char kFileHead[] = "\xEF\xBB\xBF";
const char kLineEnd[] = "\r\n";

std::string UserStateFolder() {
  wchar_t path[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
    return {};
  return win32::WideToUtf8(path);
}

bool MakeFolders(const std::string& folder) {
  std::wstring wide = win32::Utf8ToWide(folder);
  if (wide.empty()) return false;
  for (size_t at = wide.find_first_of(L"\\/", 3);; at = wide.find_first_of(L"\\/", at + 1)) {
    CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
    if (at == std::wstring::npos) break;
  }
  DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool AppendToFile(const std::string& path, const std::string& head, const std::string& bytes) {
  // Appending access alone: each write lands at the end, also beside another writer.
  HANDLE file = CreateFileW(win32::Utf8ToWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string all = bytes;
  LARGE_INTEGER size{};
  if (!head.empty() && GetFileSizeEx(file, &size) && size.QuadPart == 0) all = head + bytes;
  DWORD written = 0;
  bool ok = WriteFile(file, all.data(), static_cast<DWORD>(all.size()), &written, nullptr) && written == all.size();
  return CloseHandle(file) && ok;
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(win32::Utf8ToWide(JoinPath(folder, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(win32::WideToUtf8(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(win32::Utf8ToWide(path).c_str()) != 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

}  // namespace services::records
