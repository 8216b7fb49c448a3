#include "view_session.h"

namespace wkechromium {

std::string ViewSession::TargetId() const {
  std::lock_guard<std::mutex> hold(idLock);
  return targetId;
}

std::string ViewSession::Session() const {
  std::lock_guard<std::mutex> hold(idLock);
  return sessionId;
}

void ViewSession::SetTarget(std::string newTarget, std::string newSession) {
  std::lock_guard<std::mutex> hold(idLock);
  targetId = std::move(newTarget);
  sessionId = std::move(newSession);
}

void ViewSession::Post(const std::string& method, Json params, ReplyHandler then) {
  connection.Post(method, std::move(params), Session(), std::move(then));
}

Reply ViewSession::Call(const std::string& method, Json params, int timeoutMs) {
  return connection.Call(method, std::move(params), Session(), timeoutMs);
}

Json ViewSession::Evaluate(const std::string& expression, UserGesture gesture, int timeoutMs) {
  Reply r = Call("Runtime.evaluate",
                 {{"expression", expression}, {"returnByValue", true}, {"userGesture", gesture == UserGesture::Yes}},
                 timeoutMs);
  if (!r.ok || r.result.contains("exceptionDetails")) return nullptr;
  const Json& value = r.result.at("result");
  return value.contains("value") ? value["value"] : Json(nullptr);
}

}  // namespace wkechromium
