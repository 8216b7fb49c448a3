#include "services/threads.h"

#include "win/kernel.h"

namespace services {
namespace {

DWORD WINAPI ThreadEntry(LPVOID parameter) {
  reinterpret_cast<void (*)()>(parameter)();
  return 0;
}

}  // namespace

// Through the platform's CreateThread, so that the thread takes part in the clock.
bool StartThread(void (*routine)()) {
  if (!routine) return false;
  HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, reinterpret_cast<LPVOID>(routine), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

}  // namespace services
