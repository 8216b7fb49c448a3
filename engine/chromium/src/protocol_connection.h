// Commands and replies over the DevTools pipe. A synchronous Call blocks its thread
// until the reply (bounded), a Post's continuation runs on the reader thread. Once the
// pipe is closed every pending and later call fails at once.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "devtools_pipe.h"

namespace wkechromium {

using Json = nlohmann::json;

struct Reply {
  bool ok = false;
  Json result;        // the "result" object on success
  std::string error;  // the protocol's error message, or why there is none
};

using ReplyHandler = std::function<void(const Reply&)>;
using EventHandler = std::function<void(const std::string& method, const Json& params, const std::string& session)>;
// Page.screencastFrame: the image's base64 text, and the rest of the event's parameters.
using FrameHandler = std::function<void(std::string_view image, const Json& params, const std::string& session)>;

class ProtocolConnection {
 public:
  static constexpr int kDefaultTimeoutMs = 20000;

  explicit ProtocolConnection(DevToolsPipe& pipe) : pipe(pipe) {}

  void SetEventHandler(EventHandler handler) { onEvent = std::move(handler); }
  // Screencast frames go here instead of to the event handler. A frame is some
  // hundred kilobytes of base64: its text is handed over where it lies in the message,
  // neither parsed nor copied, and only the rest of the message is parsed.
  void SetFrameHandler(FrameHandler handler) { onFrame = std::move(handler); }

  Reply Call(const std::string& method, Json params, const std::string& session = {},
             int timeoutMs = kDefaultTimeoutMs);
  void Post(const std::string& method, Json params, const std::string& session = {}, ReplyHandler then = {});

  bool IsAlive() const { return alive.load(); }
  // After OnClosed, for a browser started anew.
  void Reset();

  // A session whose page is gone (its renderer crashed, or it was detached): its
  // pending calls fail now, later ones at once, until it is revived.
  void FailSession(const std::string& session);
  void ReviveSession(const std::string& session);
  bool IsSessionFailed(const std::string& session);

  // Reader thread.
  void OnMessage(std::string_view text);
  // When the message being handled was read, in milliseconds of the steady clock
  // (reader thread; for measurements).
  double MessageReadMs() const { return messageReadMs; }
  void OnClosed();

 private:
  struct Pending {
    std::string session;
    ReplyHandler then;           // asynchronous
    std::shared_ptr<Reply> out;  // synchronous, filled under NotificationQueue::Lock()
    std::shared_ptr<bool> done;
  };

  int Send(const std::string& method, Json params, const std::string& session, Pending pending);
  // A screencast frame whose image text needs no unescaping; false for any other message.
  bool TakeFrame(std::string_view text);
  void HandFrame(std::string_view image, const Json& params, const std::string& session);
  void Finish(Pending& pending, const Reply& reply);

  DevToolsPipe& pipe;
  EventHandler onEvent;
  FrameHandler onFrame;
  std::atomic<bool> alive{true};
  std::atomic<int> nextId{1};
  std::mutex pendingLock;  // guards `pending` and `failedSessions`
  std::map<int, Pending> pending;
  std::set<std::string> failedSessions;
  double messageReadMs = 0;  // reader thread only
};

}  // namespace wkechromium
