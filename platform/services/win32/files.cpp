// Reading a whole file on Windows. Only a disk file is read: a pipe, a console or a
// device in the file's place is refused at once.
#include <windows.h>

#include "services/files.h"

namespace services {

// The path's bytes are taken as the system's ANSI code page; the program only names
// plain ASCII files.
std::optional<Bytes> ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  Bytes bytes;
  bool ok = GetFileType(file) == FILE_TYPE_DISK;
  while (ok) {
    uint8_t chunk[16384];
    DWORD read = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) ok = false;
    else if (read == 0) break;
    else bytes.insert(bytes.end(), chunk, chunk + read);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

bool WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  std::string temporary = path + ".tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    DWORD done = 0;
    if (!WriteFile(file, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &done, nullptr) ||
        done == 0)
      break;
    written += done;
  }
  bool ok = written == bytes.size() && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileA(temporary.c_str());
  return false;
}

}  // namespace services
