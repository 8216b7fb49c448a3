#include "protocol_connection.h"

#include <vector>

#include "dropped_work.h"
#include "notification_queue.h"
#include "protocol_message.h"

namespace wkechromium {

int ProtocolConnection::Send(const std::string& method, Json params, const std::string& session, Pending entry) {
  int id = nextId.fetch_add(1);
  Json message = {{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text;
  try {
    text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    Reply failed;
    failed.error = "unencodable command";
    Finish(entry, failed);
    return 0;
  }
  bool gone, sessionFailed;
  entry.session = session;
  {
    std::lock_guard<std::mutex> hold(pendingLock);
    gone = !alive.load();
    sessionFailed = !session.empty() && failedSessions.count(session) > 0;
    if (!gone && !sessionFailed) pending.emplace(id, std::move(entry));
  }
  // Finished outside the lock: a continuation may send again.
  if (gone || sessionFailed) {
    Reply failed;
    failed.error = gone ? "browser gone" : "page gone";
    Finish(entry, failed);
    return 0;
  }
  if (!pipe.Send(text)) {
    Pending lost;
    {
      std::lock_guard<std::mutex> hold(pendingLock);
      auto found = pending.find(id);
      if (found == pending.end()) return 0;
      lost = std::move(found->second);
      pending.erase(found);
    }
    Reply failed;
    failed.error = "pipe write failed";
    Finish(lost, failed);
    return 0;
  }
  return id;
}

void ProtocolConnection::Finish(Pending& entry, const Reply& reply) {
  if (entry.then) {
    try {
      entry.then(reply);
    } catch (...) {
      // A reply of an unexpected shape is dropped; the call's state stays as it was.
      SayDropped("a reply its handler could not take");
    }
  }
  if (entry.out) {
    {
      std::lock_guard<std::mutex> hold(NotificationQueue::Lock());
      *entry.out = reply;
      *entry.done = true;
    }
    NotificationQueue::WakeWaiters();
  }
}

Reply ProtocolConnection::Call(const std::string& method, Json params, const std::string& session, int timeoutMs) {
  Pending entry;
  entry.out = std::make_shared<Reply>();
  entry.done = std::make_shared<bool>(false);
  auto out = entry.out;
  auto done = entry.done;
  int id = Send(method, std::move(params), session, std::move(entry));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  NotificationQueue::WaitFor([&] { return *done; }, deadline);
  std::lock_guard<std::mutex> hold(NotificationQueue::Lock());
  if (*done) return *out;
  // Timed out: forget the call so that a late reply finds nothing.
  {
    std::lock_guard<std::mutex> pendingHold(pendingLock);
    pending.erase(id);
  }
  Reply failed;
  failed.error = "timed out";
  return failed;
}

void ProtocolConnection::Post(const std::string& method, Json params, const std::string& session, ReplyHandler then) {
  Pending entry;
  entry.then = std::move(then);
  Send(method, std::move(params), session, std::move(entry));
}

void ProtocolConnection::OnMessage(std::string_view text) {
  messageReadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  Json message = ParseProtocolMessage(text);
  if (message.is_discarded() || !message.is_object()) return;
  auto idField = message.find("id");
  if (idField != message.end() && idField->is_number_integer()) {
    Pending entry;
    {
      std::lock_guard<std::mutex> hold(pendingLock);
      auto found = pending.find(idField->get<int>());
      if (found == pending.end()) return;
      entry = std::move(found->second);
      pending.erase(found);
    }
    Reply reply;
    if (auto error = message.find("error"); error != message.end()) {
      // Whatever its shape, an error is an error; its text comes along when it has one.
      reply.error = "error";
      if (error->is_object())
        if (auto text = error->find("message"); text != error->end() && text->is_string())
          if (const auto& words = text->get_ref<const std::string&>(); !words.empty()) reply.error = words;
    } else {
      reply.ok = true;
      if (auto result = message.find("result"); result != message.end()) reply.result = std::move(*result);
    }
    Finish(entry, reply);
    return;
  }
  auto method = message.find("method");
  if (method == message.end() || !method->is_string() || !onEvent) return;
  // Nothing may throw out of here: this runs on the reader thread.
  std::string session;
  if (auto sessionField = message.find("sessionId"); sessionField != message.end()) {
    if (!sessionField->is_string()) return;  // no session of ours is named so
    session = sessionField->get<std::string>();
  }
  static const Json kEmpty = Json::object();
  auto params = message.find("params");
  try {
    onEvent(method->get<std::string>(), params != message.end() ? *params : kEmpty, session);
  } catch (...) {
    // An event of an unexpected shape is ignored.
    SayDropped("the event " + method->get<std::string>() + ", which its handler could not take");
  }
}

void ProtocolConnection::Reset() {
  std::lock_guard<std::mutex> hold(pendingLock);
  pending.clear();
  failedSessions.clear();
  alive.store(true);
}

void ProtocolConnection::FailSession(const std::string& session) {
  std::vector<Pending> lost;
  {
    std::lock_guard<std::mutex> hold(pendingLock);
    failedSessions.insert(session);
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->second.session == session) {
        lost.push_back(std::move(it->second));
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  Reply failed;
  failed.error = "page gone";
  for (auto& entry : lost) Finish(entry, failed);
}

void ProtocolConnection::ReviveSession(const std::string& session) {
  std::lock_guard<std::mutex> hold(pendingLock);
  failedSessions.erase(session);
}

bool ProtocolConnection::IsSessionFailed(const std::string& session) {
  std::lock_guard<std::mutex> hold(pendingLock);
  return failedSessions.count(session) > 0;
}

void ProtocolConnection::OnClosed() {
  std::map<int, Pending> lost;
  {
    std::lock_guard<std::mutex> hold(pendingLock);
    alive.store(false);
    lost.swap(pending);
  }
  Reply failed;
  failed.error = "browser gone";
  for (auto& [id, entry] : lost) Finish(entry, failed);
}

}  // namespace wkechromium
