// The DevTools pipe as Chromium writes it: NUL-separated JSON messages, read in
// pieces by the pipe reader, dispatched by the protocol connection to the reply of a
// pending command or, as events, to a view. The first byte sets the size of the
// pieces the bytes arrive in (32 to 287 bytes, one socket packet each); the rest is
// what Chromium wrote. Commands 1 to 3 are pending when it arrives: a navigation
// (its reply goes to the view as the engine's does), a script and a call whose
// continuation throws. Messages over a small limit are dropped whole, and the stream
// goes on with the message after them.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chromium_engine.h"
#include "devtools_pipe.h"
#include "fuzz_check.h"
#include "notification_queue.h"
#include "page_view.h"
#include "protocol_connection.h"
#include "win/windows.h"

using namespace wkechromium;

namespace {

constexpr char kSession[] = "S";
constexpr char kTarget[] = "T";
constexpr int kTickMs = 1;
// Small, so that inputs reach it: longer messages are dropped whole.
constexpr size_t kMessageLimit = 2048;

struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) fds[0] = fds[1] = -1;
  }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
};

// Writes the bytes in pieces of `piece` bytes, one packet each, so that the reader
// sees exactly these read boundaries. Answers how many bytes went in.
size_t WritePieces(int fd, const uint8_t* data, size_t size, size_t piece) {
  size_t done = 0;
  while (done < size) {
    size_t n = std::min(piece, size - done);
    if (send(fd, data + done, n, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(n)) break;
    done += n;
  }
  return done;
}

std::vector<std::string> ExpectedMessages(const uint8_t* data, size_t size) {
  std::vector<std::string> messages;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (current.size() <= kMessageLimit) messages.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  return messages;  // an unended last message is never handed on
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Notifications for the view's owner thread would go to this thread's hidden window.
  NotificationQueue::PrepareCurrentThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = 32 + data[0];
  const uint8_t* stream = data + 1;
  size_t streamSize = size - 1;

  SocketPair replies, commands;
  FUZZ_CHECK(replies.fds[0] >= 0 && commands.fds[0] >= 0);
  DevToolsPipe pipe;
  pipe.Attach(commands.fds[0], replies.fds[0]);
  pipe.SetMessageLimit(kMessageLimit);
  ProtocolConnection connection(pipe);

  // The engine is never started here: what the view sends in return fails at once.
  ChromiumEngine& engine = ChromiumEngine::Instance();
  auto view = PageView::Make(engine.Connection(), engine, reinterpret_cast<wkeWebView>(0x10), kTarget, kSession);
  view->Notifier().SetOwnerThread(NotificationQueue::CurrentThread());
  connection.SetEventHandler([&](const std::string& method, const Json& params, const std::string& session) {
    if (session == kSession) view->OnEvent(method, params);
  });

  int repliesSeen = 0;
  uint64_t serial = view->BeginLoad(WKE_NAVIGATION_TYPE_OTHER);
  connection.Post("Page.navigate", {{"url", "http://www.citybbs.test/"}}, kSession, [&](const Reply& reply) {
    ++repliesSeen;
    view->OnNavigateReply(serial, reply.ok, reply.result, reply.error);
  });
  connection.Post("Runtime.evaluate", {{"expression", "1"}}, kSession, [&](const Reply& reply) {
    ++repliesSeen;
    FUZZ_CHECK(reply.ok == reply.error.empty());
  });
  connection.Post("Target.getTargets", Json::object(), {}, [&](const Reply& reply) {
    ++repliesSeen;
    // A continuation that stumbles over a reply's shape is contained.
    if (reply.ok) (void)reply.result.at("targetInfos").at(0).at("targetId").get<std::string>();
    throw std::runtime_error("unexpected reply");
  });

  size_t written = WritePieces(replies.fds[1], stream, streamSize, piece);
  shutdown(replies.fds[1], SHUT_WR);

  std::vector<std::string> expected = ExpectedMessages(stream, written);
  std::vector<std::string> seen;
  pipe.RunReader(
      [&](std::string_view message) {
        seen.emplace_back(message);
        connection.OnMessage(message);
      },
      [] {}, kTickMs);
  FUZZ_CHECK(pipe.IsClosed());
  FUZZ_CHECK(seen == expected);
  size_t tooLong = 0;
  for (size_t i = 0, start = 0; i < written; ++i)
    if (stream[i] == 0) {
      tooLong += i - start > kMessageLimit;
      start = i + 1;
    }
  FUZZ_CHECK(pipe.DroppedMessages() >= tooLong);

  // Closing answers every command still pending, once.
  connection.OnClosed();
  FUZZ_CHECK(repliesSeen == 3);
  FUZZ_CHECK(!connection.IsAlive());

  // Notifications queued for this thread run now, as they would in its dispatching.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  return 0;
}
