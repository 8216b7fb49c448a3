// The DevTools session of one view: its target and session ids, which change when the
// page is made anew after its renderer crashed, and commands on whichever is current.
#pragma once

#include <mutex>
#include <string>

#include "protocol_connection.h"

namespace wkechromium {

enum class UserGesture { No, Yes };

class ViewSession {
 public:
  ViewSession(ProtocolConnection& connection, std::string targetId, std::string sessionId)
      : connection(connection), targetId(std::move(targetId)), sessionId(std::move(sessionId)) {}

  std::string TargetId() const;
  std::string Session() const;
  // The page was made anew in another target.
  void SetTarget(std::string targetId, std::string sessionId);

  ProtocolConnection& Connection() { return connection; }
  bool IsAlive() const { return connection.IsAlive(); }
  void Post(const std::string& method, Json params = Json::object(), ReplyHandler then = {});
  Reply Call(const std::string& method, Json params = Json::object(),
             int timeoutMs = ProtocolConnection::kDefaultTimeoutMs);
  // Evaluates an expression in the page and gives its value (null when it failed).
  Json Evaluate(const std::string& expression, UserGesture gesture = UserGesture::No,
                int timeoutMs = ProtocolConnection::kDefaultTimeoutMs);

 private:
  ProtocolConnection& connection;
  mutable std::mutex idLock;  // guards targetId and sessionId
  std::string targetId;
  std::string sessionId;
};

}  // namespace wkechromium
