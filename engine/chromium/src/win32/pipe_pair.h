// The two pipes of the DevTools channel on Windows. Our ends are overlapped, so that
// reads wait with a time-out and writes are bounded and can be abandoned; the child's
// ends are ordinary inheritable handles, as the C run-time of any browser reads them.
// Each pipe is a named pipe of one instance under a random name, connected at once,
// so nothing else can take it; buffers are sized for screencast frames.
#pragma once

#include <windows.h>

namespace wkechromium {

class PipePair {
 public:
  PipePair() = default;
  ~PipePair();
  PipePair(const PipePair&) = delete;
  PipePair& operator=(const PipePair&) = delete;

  bool Open();
  void CloseChildEnds();
  // Hands our ends over to the caller.
  HANDLE TakeCommandWrite();
  HANDLE TakeReplyRead();

  HANDLE childCommandRead = nullptr;
  HANDLE childReplyWrite = nullptr;

 private:
  HANDLE commandWrite = nullptr;
  HANDLE replyRead = nullptr;
};

}  // namespace wkechromium
