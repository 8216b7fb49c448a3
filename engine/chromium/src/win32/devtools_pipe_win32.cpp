// The DevTools channel on Windows: NUL-separated messages over pipe handles, or
// WebSocket text frames over a loopback socket (see devtools_pipe.h).
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "../devtools_pipe.h"
#include "../message_splitter.h"

namespace wkechromium {

namespace {

constexpr int kWriteBoundMs = 10000;
constexpr int kOpContinuation = 0x0;
constexpr int kOpText = 0x1;
constexpr int kOpClose = 0x8;
constexpr int kOpPing = 0x9;
constexpr int kOpPong = 0xA;
// Asked for when the channel is closed; no answer is awaited.
constexpr char kBrowserClose[] = R"({"id":2147483000,"method":"Browser.close"})";

HANDLE AsHandle(int value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }
SOCKET AsSocket(int value) { return static_cast<SOCKET>(static_cast<unsigned>(value)); }

bool SendAll(SOCKET socket, const char* data, size_t size) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteBoundMs);
  while (size > 0) {
    int n = send(socket, data, static_cast<int>(size), 0);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
      Sleep(1);
      continue;
    }
    return false;
  }
  return true;
}

// Frames arriving on the socket (the server's are never masked), assembled into
// messages; pings are answered.
class FrameReader {
 public:
  // Consumes what is complete; false on a close frame or a malformed one.
  bool Consume(std::string& input, const std::function<void(std::string_view)>& onMessage,
               const std::function<void(std::string_view)>& onPing) {
    for (;;) {
      if (input.size() < 2) return true;
      auto byte = [&](size_t i) { return static_cast<uint8_t>(input[i]); };
      bool fin = byte(0) & 0x80;
      int opcode = byte(0) & 0x0F;
      bool masked = byte(1) & 0x80;
      uint64_t length = byte(1) & 0x7F;
      size_t header = 2;
      if (length == 126) {
        if (input.size() < 4) return true;
        length = (uint64_t(byte(2)) << 8) | byte(3);
        header = 4;
      } else if (length == 127) {
        if (input.size() < 10) return true;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | byte(2 + i);
        header = 10;
      }
      if (masked || length > (256u << 20)) return false;
      if (input.size() < header + length) return true;
      std::string_view payload(input.data() + header, static_cast<size_t>(length));
      if (opcode == kOpClose) return false;
      if (opcode == kOpPing) {
        onPing(payload);
      } else if (opcode == kOpText || opcode == kOpContinuation) {
        message_.append(payload);
        if (fin) {
          onMessage(message_);
          message_.clear();
        }
      }
      input.erase(0, header + static_cast<size_t>(length));
    }
  }

 private:
  std::string message_;
};

}  // namespace

DevToolsPipe::~DevToolsPipe() = default;

void DevToolsPipe::Attach(int command, int reply) {
  commandFd = command;
  replyFd = reply;
  webSocket = command == reply;
}

bool DevToolsPipe::SendFrame(int opcode, std::string_view payload) {
  std::string frame;
  frame.push_back(static_cast<char>(0x80 | opcode));
  // A client masks every frame it sends.
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) frame.push_back(static_cast<char>((uint64_t(payload.size()) >> (8 * i)) & 0xFF));
  }
  static thread_local std::mt19937 random{std::random_device{}()};
  uint32_t maskWord = random();
  char mask[4];
  std::memcpy(mask, &maskWord, 4);
  frame.append(mask, 4);
  size_t start = frame.size();
  frame.append(payload);
  for (size_t i = start; i < frame.size(); ++i) frame[i] = static_cast<char>(frame[i] ^ mask[(i - start) % 4]);
  return SendAll(AsSocket(commandFd), frame.data(), frame.size());
}

bool DevToolsPipe::Send(std::string_view message) {
  std::lock_guard<std::mutex> hold(writeLock);
  if (closed.load() || commandFd < 0) return false;
  if (webSocket) return SendFrame(kOpText, message);
  std::string framed(message);
  framed.push_back('\0');
  size_t done = 0;
  while (done < framed.size()) {
    DWORD written = 0;
    if (!WriteFile(AsHandle(commandFd), framed.data() + done, static_cast<DWORD>(framed.size() - done), &written,
                   nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

void DevToolsPipe::Reset() { closed.store(false); }

void DevToolsPipe::RunReader(const std::function<void(std::string_view)>& onMessage,
                             const std::function<void()>& onTick, int tickMs) {
  std::string buffer;
  std::vector<char> chunk(1 << 16);
  FrameReader frames;
  MessageSplitter splitter(messageLimit);
  // Nothing a handler throws ends the reader: the message is lost.
  auto deliver = [&onMessage](std::string_view message) {
    try {
      onMessage(message);
    } catch (...) {
    }
  };
  auto lastTick = std::chrono::steady_clock::now();
  while (!closed.load()) {
    bool ended = false;
    if (webSocket) {
      SOCKET socket = AsSocket(replyFd);
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(socket, &readable);
      timeval wait{0, tickMs * 1000};
      int ready = select(0, &readable, nullptr, nullptr, &wait);
      if (ready < 0) break;
      if (ready > 0) {
        int n = recv(socket, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (n <= 0) break;
        buffer.append(chunk.data(), static_cast<size_t>(n));
        ended = !frames.Consume(buffer, deliver, [this](std::string_view payload) {
          std::lock_guard<std::mutex> hold(writeLock);
          SendFrame(kOpPong, payload);
        });
      }
    } else {
      // Anonymous pipes have no waiting with a time-out: look, read what is there, or
      // rest briefly.
      DWORD available = 0;
      if (!PeekNamedPipe(AsHandle(replyFd), nullptr, 0, nullptr, &available, nullptr)) break;
      if (available == 0) {
        Sleep(5);
      } else {
        DWORD n = 0;
        if (!ReadFile(AsHandle(replyFd), chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr) || n == 0)
          break;
        dropped.fetch_add(splitter.Feed(chunk.data(), n, onMessage));
      }
    }
    if (ended) break;
    auto now = std::chrono::steady_clock::now();
    if (webSocket || now - lastTick >= std::chrono::milliseconds(tickMs)) {
      lastTick = now;
      try {
        onTick();
      } catch (...) {
      }
    }
  }
  closed.store(true);
}

void DevToolsPipe::Close() {
  std::lock_guard<std::mutex> hold(writeLock);
  if (closed.exchange(true) || commandFd < 0) return;
  if (webSocket) {
    // A closed socket leaves a Linux Chromium running: it is asked to close first.
    SendFrame(kOpText, kBrowserClose);
    shutdown(AsSocket(commandFd), SD_BOTH);
  } else {
    // Chromium leaves when its command pipe closes.
    CloseHandle(AsHandle(commandFd));
    commandFd = -1;
  }
}

}  // namespace wkechromium
