#include "child_output.h"

#include "../said_lines.h"

#include <algorithm>

namespace wkechromium {

namespace {

constexpr size_t kKeptBytes = 4096;
constexpr size_t kQuotedBytes = 600;
constexpr DWORD kEndWaitMs = 2000;

}  // namespace

ChildOutput::~ChildOutput() { Stop(); }

bool ChildOutput::Open() {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  if (!CreatePipe(&ourEnd, &childEnd, &inheritable, 0)) {
    ourEnd = childEnd = nullptr;
    return false;
  }
  SetHandleInformation(ourEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

void ChildOutput::StartReading() {
  if (childEnd) CloseHandle(childEnd);
  childEnd = nullptr;
  if (ourEnd && !reader) reader = CreateThread(nullptr, 0, &ChildOutput::ReaderMain, this, 0, nullptr);
}

DWORD WINAPI ChildOutput::ReaderMain(void* self) {
  static_cast<ChildOutput*>(self)->Read();
  return 0;
}

void ChildOutput::Read() {
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(ourEnd, chunk, sizeof chunk, &n, nullptr) && n > 0) {
    std::lock_guard<std::mutex> hold(lock);
    if (kept.size() < kKeptBytes) kept.append(chunk, std::min<size_t>(n, kKeptBytes - kept.size()));
  }
}

void ChildOutput::Stop() {
  if (reader) {
    if (WaitForSingleObject(reader, kEndWaitMs) != WAIT_OBJECT_0) {
      // A holder of the pipe outside the browser's job keeps it open: the read ends here.
      while (WaitForSingleObject(reader, 100) == WAIT_TIMEOUT) CancelSynchronousIo(reader);
    }
    CloseHandle(reader);
    reader = nullptr;
  }
  if (childEnd) CloseHandle(childEnd);
  if (ourEnd) CloseHandle(ourEnd);
  childEnd = ourEnd = nullptr;
}

std::string ChildOutput::Said() {
  std::string text;
  {
    std::lock_guard<std::mutex> hold(lock);
    text = kept;
  }
  return SaidOnOneLine(text, kQuotedBytes, KeptWords::First);
}

}  // namespace wkechromium
