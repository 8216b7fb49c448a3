// The DevTools channel: JSON messages written by any thread (one at a time under
// writeLock) and read by the reader thread, NUL-separated on a pair of pipes (fds on
// Linux, overlapped pipe handles on Windows). Closing it asks Chromium to quit; a
// write that Chromium does not take within its bound fails and closes the channel
// (part of a message may be on the pipe: nothing sent after it could be read as meant,
// so the browser counts as gone, as when it ends), and Close never waits behind one.
// A message longer than the limit is dropped whole (the reader skips to the NUL that
// ends it); nothing thrown while a message is read or handled ends the reader.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "pipe_wake.h"

namespace wkechromium {

class DevToolsPipe {
 public:
  DevToolsPipe() = default;
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  static constexpr size_t kMaxMessageBytes = 48u << 20;

  void Attach(int commandFd, int replyFd);
  // Forgets a closed pipe, for a browser started anew; Attach follows.
  void Reset();
  void SetMessageLimit(size_t bytes) { messageLimit = bytes; }
  // How long a write may wait for Chromium to read (10 s; tests shorten it).
  void SetWriteBound(int milliseconds) { writeBoundMs = milliseconds; }
  // Messages dropped for their length (reader thread).
  size_t DroppedMessages() const { return dropped.load(); }

  // Writes one message; false when Chromium is gone or does not read within the bound,
  // and then the channel is closed.
  bool Send(std::string_view message);

  // Reader thread: hands every message to onMessage and calls onTick about every
  // tickMs, until the other side closes or Close is called.
  void RunReader(const std::function<void(std::string_view)>& onMessage, const std::function<void()>& onTick,
                 int tickMs);

  // Makes RunReader return soon and every later Send fail.
  void Close();
  bool IsClosed() const { return closed.load(); }

 private:
  std::mutex writeLock;
  int commandFd = -1;
  int replyFd = -1;
  PipeWake wake;  // what Close sets to end a pending read or write (posix/, win32/)
  std::atomic<bool> closed{false};
  size_t messageLimit = kMaxMessageBytes;
  int writeBoundMs = 10000;
  // The whole framed message, within the write bound; false when it could not be.
  bool WriteWhole(const std::string& framed);
  std::atomic<size_t> dropped{0};
};

}  // namespace wkechromium
