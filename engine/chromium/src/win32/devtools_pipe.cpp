// The DevTools channel on Windows: NUL-separated messages over overlapped pipe handles
// (see pipe_pair.h). Reads wait for data or the tick; a write waits at most its bound;
// Close cancels either at once.
#include <windows.h>

#include <chrono>
#include <vector>

#include "../devtools_pipe.h"
#include "../dropped_work.h"
#include "../message_splitter.h"

namespace wkechromium {

namespace {

constexpr DWORD kReadChunk = 1u << 20;

HANDLE AsHandle(int value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

// An overlapped operation's event, owned.
struct Overlapped {
  OVERLAPPED data{};
  Overlapped() { data.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() {
    if (data.hEvent) CloseHandle(data.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
};

// Abandons an operation that is still under way and waits until the system is done
// with its buffer.
void Abandon(HANDLE handle, OVERLAPPED& operation) {
  CancelIoEx(handle, &operation);
  DWORD ignored = 0;
  GetOverlappedResult(handle, &operation, &ignored, TRUE);
}

}  // namespace

DevToolsPipe::~DevToolsPipe() {
  if (wake.cancelEvent) CloseHandle(static_cast<HANDLE>(wake.cancelEvent));
}

void DevToolsPipe::Attach(int command, int reply) {
  commandFd = command;
  replyFd = reply;
  if (!wake.cancelEvent) wake.cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void DevToolsPipe::Reset() {
  closed.store(false);
  if (wake.cancelEvent) ResetEvent(static_cast<HANDLE>(wake.cancelEvent));
}

bool DevToolsPipe::Send(std::string_view message) {
  std::lock_guard<std::mutex> hold(writeLock);
  if (closed.load() || commandFd < 0 || !wake.cancelEvent) return false;
  std::string framed(message);
  framed.push_back('\0');
  if (WriteWhole(framed)) return true;
  // As Close does, under the lock this write holds: the reader ends, Chromium is told to leave.
  closed.store(true);
  SetEvent(static_cast<HANDLE>(wake.cancelEvent));
  CloseHandle(AsHandle(commandFd));
  commandFd = -1;
  return false;
}

bool DevToolsPipe::WriteWhole(const std::string& framed) {
  HANDLE pipeHandle = AsHandle(commandFd);
  Overlapped write;
  if (!write.data.hEvent) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeBoundMs);
  size_t done = 0;
  while (done < framed.size()) {
    ResetEvent(write.data.hEvent);
    DWORD written = 0;
    if (!WriteFile(pipeHandle, framed.data() + done, static_cast<DWORD>(framed.size() - done), &written,
                   &write.data)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      HANDLE waits[2] = {write.data.hEvent, static_cast<HANDLE>(wake.cancelEvent)};
      DWORD woke = WaitForMultipleObjects(2, waits, FALSE, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0);
      if (woke != WAIT_OBJECT_0) {
        // Chromium does not read, or the channel is closing: the write is given up.
        Abandon(pipeHandle, write.data);
        return false;
      }
      if (!GetOverlappedResult(pipeHandle, &write.data, &written, FALSE)) return false;
    }
    if (written == 0) return false;
    done += written;
  }
  return true;
}

void DevToolsPipe::RunReader(const std::function<void(std::string_view)>& onMessage,
                             const std::function<void()>& onTick, int tickMs) {
  HANDLE pipeHandle = AsHandle(replyFd);
  std::vector<char> chunk(kReadChunk);
  MessageSplitter splitter(messageLimit);
  Overlapped read;
  bool pending = false;
  auto lastTick = std::chrono::steady_clock::now();
  while (!closed.load() && read.data.hEvent && wake.cancelEvent) {
    DWORD n = 0;
    bool got = false;
    if (!pending) {
      ResetEvent(read.data.hEvent);
      if (ReadFile(pipeHandle, chunk.data(), kReadChunk, &n, &read.data)) {
        got = true;
      } else if (GetLastError() == ERROR_IO_PENDING) {
        pending = true;
      } else {
        break;  // the other end is gone
      }
    }
    if (pending) {
      auto sinceTick = std::chrono::steady_clock::now() - lastTick;
      auto left = std::chrono::milliseconds(tickMs) - std::chrono::duration_cast<std::chrono::milliseconds>(sinceTick);
      HANDLE waits[2] = {read.data.hEvent, static_cast<HANDLE>(wake.cancelEvent)};
      DWORD woke = WaitForMultipleObjects(2, waits, FALSE, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0);
      if (woke == WAIT_OBJECT_0) {
        pending = false;
        if (!GetOverlappedResult(pipeHandle, &read.data, &n, FALSE)) break;
        got = true;
      } else if (woke != WAIT_TIMEOUT) {
        break;  // closed
      }
    }
    if (got && n > 0) dropped.fetch_add(splitter.Feed(chunk.data(), n, onMessage));
    auto now = std::chrono::steady_clock::now();
    if (now - lastTick >= std::chrono::milliseconds(tickMs)) {
      lastTick = now;
      try {
        onTick();
      } catch (...) {
        SayDropped("the rest of a reader tick");
      }
    }
  }
  if (pending) Abandon(pipeHandle, read.data);
  closed.store(true);
}

void DevToolsPipe::Close() {
  // First the flag and the event, so that a write waiting under the lock gives up.
  bool wasClosed = closed.exchange(true);
  if (wake.cancelEvent) SetEvent(static_cast<HANDLE>(wake.cancelEvent));
  std::lock_guard<std::mutex> hold(writeLock);
  if (wasClosed && commandFd < 0) return;
  // Chromium leaves when its command pipe closes.
  if (commandFd >= 0) CloseHandle(AsHandle(commandFd));
  commandFd = -1;
}

}  // namespace wkechromium
