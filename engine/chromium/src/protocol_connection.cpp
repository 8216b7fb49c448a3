/*
 * Numbers each DevTools command and holds it in `pending` under pendingLock until a reply with its
 * id arrives on the reader thread. Finish then runs the Post's continuation, or fills the Call's
 * shared reply and wakes it through NotificationQueue. Events go to onEvent and screencast frames
 * to onFrame, with a path that leaves the base64 image unparsed. OnClosed and FailSession fail
 * pending entries outside the lock, and `alive` and `failedSessions` make later Sends fail at once
 * until Reset or ReviveSession.
 */
#include "protocol_connection.h"

#include <vector>

#include "dropped_work.h"
#include "notification_queue.h"
#include "protocol_message.h"

namespace wkechromium {

int ProtocolConnection::Send(const std::string& method, Json params, const std::string& session, Pending entry) {
  // Ids count up from 1, so the 0 returned on failure names no pending entry.
  int id = nextId.fetch_add(1);
  // Null params become {}, so "params" is always an object.
  Json message = {{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text;
  try {
    // Invalid UTF-8 is replaced rather than thrown; anything else thrown fails the command here.
    text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    Reply failed;
    failed.error = "unencodable command";
    Finish(entry, failed);
    return 0;
  }
  bool gone, sessionFailed;
  // Kept so that FailSession can find the entry.
  entry.session = session;
  {
    std::lock_guard<std::mutex> hold(pendingLock);
    gone = !alive.load();
    sessionFailed = !session.empty() && failedSessions.count(session) > 0;
    // Checked and inserted under one lock, so OnClosed or FailSession cannot slip between check
    // and insert and leave the entry unfinished.
    if (!gone && !sessionFailed) pending.emplace(id, std::move(entry));
  }
  // Finished outside the lock: a continuation may send again.
  if (gone || sessionFailed) {
    Reply failed;
    failed.error = gone ? "browser gone" : "page gone";
    // The entry was not moved into `pending` on this path, so it is still whole. Its continuation
    // runs on the sender's thread before Send returns.
    Finish(entry, failed);
    return 0;
  }
  if (!pipe.Send(text)) {
    Pending lost;
    {
      std::lock_guard<std::mutex> hold(pendingLock);
      auto found = pending.find(id);
      // Not found: OnClosed, which can follow the pipe's close, has already taken and finished it,
      // so it is finished only once.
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
      // The same lock Call reads under, so the waiter sees the reply and `done` together.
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
  // Copies are kept because the entry is moved away. Being shared, they stay valid for a Finish
  // that comes after a timeout.
  int id = Send(method, std::move(params), session, std::move(entry));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // When Send failed, Finish has already set done, so this returns at once.
  NotificationQueue::WaitFor([&] { return *done; }, deadline);
  std::lock_guard<std::mutex> hold(NotificationQueue::Lock());
  // If the reader took the entry just before this, its Finish waits for this lock and then fills a
  // reply nobody reads.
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
  // The id is not needed; every failure still reaches `then`.
  Send(method, std::move(params), session, std::move(entry));
}

bool ProtocolConnection::TakeFrame(std::string_view text) {
  // Chromium writes an object's keys in order: the event's method, then its parameters,
  // the image's text first among them.
  constexpr std::string_view kStart = R"({"method":"Page.screencastFrame","params":{"data":")";
  // Exact byte comparison. Any other key order returns false, and OnMessage parses the whole
  // message.
  if (!onFrame || text.substr(0, kStart.size()) != kStart) return false;
  // Base64 has no quote, so the first quote ends the image unless it is escaped, which the next
  // check catches.
  const size_t end = text.find('"', kStart.size());
  if (end == std::string_view::npos) return false;
  const std::string_view image = text.substr(kStart.size(), end - kStart.size());
  // Base64 needs no escapes: text with one is read the long way.
  if (image.find('\\') != std::string_view::npos) return false;
  // The image is cut out, leaving "data":"" among small parameters to parse. `image` points into
  // `text` and lives only as long as the call.
  std::string rest(kStart);
  rest.append(text.substr(end));
  Json message = ParseProtocolMessage(rest);
  if (message.is_discarded() || !message.is_object()) return false;
  auto params = message.find("params");
  auto session = message.find("sessionId");
  if (params == message.end() || !params->is_object() || (session != message.end() && !session->is_string()))
    return false;
  HandFrame(image, *params, session == message.end() ? std::string() : session->get<std::string>());
  return true;
}

void ProtocolConnection::HandFrame(std::string_view image, const Json& params, const std::string& session) {
  // Nothing may throw out of here: this runs on the reader thread.
  try {
    onFrame(image, params, session);
  } catch (...) {
    SayDropped("a screencast frame, which its handler could not take");
  }
}

void ProtocolConnection::OnMessage(std::string_view text) {
  // Stamped before any parsing.
  messageReadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (TakeFrame(text)) return;
  Json message = ParseProtocolMessage(text);
  if (message.is_discarded() || !message.is_object()) return;
  auto idField = message.find("id");
  // A message with an integer id is a reply; one whose entry is gone (timed out or already failed)
  // is dropped.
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
      // A success without "result" keeps a null result.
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
  // Frames that missed the fast path still go to onFrame, never to onEvent. A frame without string
  // data is dropped.
  if (onFrame && *method == "Page.screencastFrame") {
    const Json& frame = params != message.end() ? *params : kEmpty;
    auto image = frame.find("data");
    if (frame.is_object() && image != frame.end() && image->is_string())
      HandFrame(image->get_ref<const std::string&>(), frame, session);
    return;
  }
  try {
    onEvent(method->get<std::string>(), params != message.end() ? *params : kEmpty, session);
  } catch (...) {
    // An event of an unexpected shape is ignored.
    SayDropped("the event " + method->get<std::string>() + ", which its handler could not take");
  }
}

void ProtocolConnection::Reset() {
  std::lock_guard<std::mutex> hold(pendingLock);
  // Entries are dropped without Finish; after OnClosed there are none.
  pending.clear();
  failedSessions.clear();
  alive.store(true);
}

void ProtocolConnection::FailSession(const std::string& session) {
  std::vector<Pending> lost;
  {
    std::lock_guard<std::mutex> hold(pendingLock);
    // Marked before collecting, so a Send after the lock is released fails at once.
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
  // Outside the lock, because a continuation may send again.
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
    // Set under the same lock as Send's check: each entry either gets in before the swap and fails
    // here, or sees the browser gone.
    alive.store(false);
    lost.swap(pending);
  }
  Reply failed;
  failed.error = "browser gone";
  for (auto& [id, entry] : lost) Finish(entry, failed);
}

}  // namespace wkechromium
