// Writes all of a buffer to a handle (a pipe or a file), however many writes it takes.
#pragma once

#include <windows.h>

namespace win32 {

inline bool WriteAll(HANDLE to, const char* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(to, data, size, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace win32
