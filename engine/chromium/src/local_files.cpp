/*
 * Tests whether a file opens for reading and builds its file: address, through the wide Windows
 * calls on UTF-8 text or through POSIX access and getcwd.
 */
#include "local_files.h"

#ifdef _WIN32
#include <windows.h>

#include "win32_text.h"
#else
#include <unistd.h>
#endif

#include <cctype>
#include <climits>

namespace wkechromium {

namespace {

#ifdef _WIN32
// "C:\a b\c.html" or a path relative to the current folder: "/C:/a b/c.html".
std::string AbsolutePath(const std::string& path) {
  std::wstring wide = win32::Utf8ToWide(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // A buffer too short makes the call answer the size it needs, so it is retried once with that
  // size; a failure keeps the path as given.
  if (size >= full.size()) {
    full.resize(size);
    size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  std::string absolute = size > 0 && size < full.size() ? win32::WideToUtf8(full.substr(0, size).c_str()) : path;
  for (char& c : absolute)
    if (c == '\\') c = '/';
  return absolute[0] == '/' ? absolute : "/" + absolute;
}
#else
std::string AbsolutePath(const std::string& path) {
  // Callers pass a non-empty path, so path[0] exists.
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}
#endif

}  // namespace

#ifdef _WIN32
bool IsReadableFile(const std::string& path) {
  HANDLE file = CreateFileW(win32::Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}
#else
bool IsReadableFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
#endif

std::string FileUrl(std::string path) {
  if (path.rfind("file:", 0) == 0) return path;
  if (!path.empty()) path = AbsolutePath(path);
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':') {
      url += static_cast<char>(c);
    } else {
      // Each byte is escaped on its own, so a space becomes %20 (0x20: high nibble 2, low 0) and a
      // multi-byte UTF-8 character becomes several escapes.
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace wkechromium
