/*
 * Carries NUL-ended DevTools messages over two descriptors: Send writes commands to commandFd
 * under writeLock, and RunReader loops on the reader thread, splitting what arrives on replyFd
 * into messages. A non-blocking wake pipe made by Attach is polled beside both descriptors, so
 * Close can interrupt a blocked write or read. Attach must come before use; Reset clears the
 * descriptors and the closed flag for a new Attach.
 */
#include "../devtools_pipe.h"
#include "../dropped_work.h"
#include "../message_splitter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <vector>

namespace wkechromium {

DevToolsPipe::~DevToolsPipe() {
  // Only the wake pipe is closed here; commandFd and replyFd are left open.
  for (int fd : wake.fds)
    if (fd >= 0) close(fd);
}

void DevToolsPipe::Attach(int command, int reply) {
  commandFd = command;
  replyFd = reply;
  // If pipe2 fails, both ends become -1 and polls watch one descriptor only, so Close cannot cut a
  // wait short.
  if (pipe2(wake.fds, O_CLOEXEC | O_NONBLOCK) != 0) wake.fds[0] = wake.fds[1] = -1;
}

void DevToolsPipe::Reset() {
  std::lock_guard<std::mutex> hold(writeLock);
  for (int& fd : wake.fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  commandFd = replyFd = -1;
  // Reset holds writeLock, so no Send is mid-write while the descriptors go.
  closed.store(false);
}

bool DevToolsPipe::Send(std::string_view message) {
  std::lock_guard<std::mutex> hold(writeLock);
  if (closed.load() || commandFd < 0) return false;
  std::string framed(message);
  framed.push_back('\0');
  if (WriteWhole(framed)) return true;
  // A failed or timed-out write closes the pipe, which also wakes the reader.
  Close();
  return false;
}

bool DevToolsPipe::WriteWhole(const std::string& framed) {
  size_t done = 0;
  // One deadline bounds the whole message, not each send.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeBoundMs);
  while (done < framed.size()) {
    ssize_t n = send(commandFd, framed.data() + done, framed.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || closed.load()) return false;
      pollfd p[2] = {{commandFd, POLLOUT, 0}, {wake.fds[0], POLLIN, 0}};
      // Waits for room or for Close's wake byte, at most the time left; the next send shows which.
      poll(p, wake.fds[0] >= 0 ? 2 : 1, static_cast<int>(left.count()));
      continue;
    }
    return false;
  }
  return true;
}

void DevToolsPipe::RunReader(const std::function<void(std::string_view)>& onMessage,
                             const std::function<void()>& onTick, int tickMs) {
  MessageSplitter splitter(messageLimit);
  std::vector<char> chunk(1 << 16);
  while (!closed.load()) {
    pollfd fds[2] = {{replyFd, POLLIN, 0}, {wake.fds[0], POLLIN, 0}};
    int ready = poll(fds, wake.fds[0] >= 0 ? 2 : 1, tickMs);
    if (ready < 0 && errno != EINTR) break;
    // POLLHUP and POLLERR also lead to read, whose 0 or error ends the loop.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = read(replyFd, chunk.data(), chunk.size());
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
      if (n > 0) dropped.fetch_add(splitter.Feed(chunk.data(), static_cast<size_t>(n), onMessage));
    }
    try {
      // Runs on every pass, after data or a timeout of tickMs.
      onTick();
    } catch (...) {
      SayDropped("the rest of a reader tick");
    }
  }
  // From here Send fails at once.
  closed.store(true);
}

void DevToolsPipe::Close() {
  closed.store(true);
  if (wake.fds[1] >= 0) {
    char b = 1;
    // The byte is never read, so every later poll on the wake end returns at once.
    [[maybe_unused]] ssize_t n = write(wake.fds[1], &b, 1);
  }
}

}  // namespace wkechromium
