#include "pipe_pair.h"

#include <bcrypt.h>

#include <cstdio>
#include <string>
#include "system_function.h"

namespace wkechromium {

namespace {

// From the system folder only (system_function.h).
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptGenRandom);

constexpr DWORD kPipeBytes = 1u << 20;

void CloseIfOpen(HANDLE& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

std::wstring UniquePipeName() {
  unsigned char random[8] = {};
  BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  wchar_t name[96];
  std::swprintf(name, 96, L"\\\\.\\pipe\\wke-chromium-%lu-%02x%02x%02x%02x%02x%02x%02x%02x", GetCurrentProcessId(),
                random[0], random[1], random[2], random[3], random[4], random[5], random[6], random[7]);
  return name;
}

// Our end (overlapped, not inheritable) and the child's end (inheritable) of one pipe.
bool OneWay(DWORD ourDirection, DWORD childAccess, HANDLE& ours, HANDLE& child) {
  std::wstring name = UniquePipeName();
  ours = CreateNamedPipeW(name.c_str(), ourDirection | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBytes,
                          kPipeBytes, 0, nullptr);
  if (ours == INVALID_HANDLE_VALUE) {
    ours = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  child = CreateFileW(name.c_str(), childAccess, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (child == INVALID_HANDLE_VALUE) {
    child = nullptr;
    CloseIfOpen(ours);
    return false;
  }
  return true;
}

}  // namespace

PipePair::~PipePair() {
  CloseChildEnds();
  CloseIfOpen(commandWrite);
  CloseIfOpen(replyRead);
}

bool PipePair::Open() {
  return OneWay(PIPE_ACCESS_OUTBOUND, GENERIC_READ, commandWrite, childCommandRead) &&
         OneWay(PIPE_ACCESS_INBOUND, GENERIC_WRITE | FILE_READ_ATTRIBUTES, replyRead, childReplyWrite);
}

void PipePair::CloseChildEnds() {
  CloseIfOpen(childCommandRead);
  CloseIfOpen(childReplyWrite);
}

HANDLE PipePair::TakeCommandWrite() {
  HANDLE handle = commandWrite;
  commandWrite = nullptr;
  return handle;
}

HANDLE PipePair::TakeReplyRead() {
  HANDLE handle = replyRead;
  replyRead = nullptr;
  return handle;
}

}  // namespace wkechromium
