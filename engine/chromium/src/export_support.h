// Helpers shared by the exported contract functions.
#pragma once

#include <memory>
#include <string>

#include "chromium_engine.h"
#include "dropped_work.h"
#include "editor_commands.h"
#include "page_view.h"
#include "services/text_codec.h"
#include "wke.h"

#ifdef _WIN32
#define WKE_EXPORT extern "C" __declspec(dllexport)
#else
#define WKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
// Ends an exported function's try block: nothing thrown inside (a reply of an
// unexpected shape, memory running out) crosses into the program, which gets the
// function's empty value instead; the first such drop of each function is said.
#define WKE_FALLBACK(...)                                                                  \
  catch (...) {                                                                            \
    ::wkechromium::SayDropped(std::string("the call ") + __func__ + " (the program gets its empty value)"); \
    return __VA_ARGS__;                                                                    \
  }

namespace wkechromium {

inline std::shared_ptr<PageView> ViewOf(wkeWebView handle) { return ChromiumEngine::Instance().FindView(handle); }
inline ProtocolConnection& Protocol() { return ChromiumEngine::Instance().Connection(); }

// A synchronous command on the view's session.
inline Reply ViewCall(const std::shared_ptr<PageView>& view, const std::string& method, Json params = Json::object(),
                      int timeoutMs = ProtocolConnection::kDefaultTimeoutMs) {
  return Protocol().Call(method, std::move(params), view->Session(), timeoutMs);
}

// Input commands: sent in order, never waited for. False once Chromium is gone.
inline bool ViewInput(const std::shared_ptr<PageView>& view, const std::string& method, Json params) {
  if (!Protocol().IsAlive()) return false;
  view->InputCommands().Send(method, std::move(params));
  return true;
}

// Evaluates an expression in the page and gives its value (null when it failed).
inline Json EvaluateValue(const std::shared_ptr<PageView>& view, const std::string& expression,
                          bool userGesture = false, int timeoutMs = ProtocolConnection::kDefaultTimeoutMs) {
  Reply r = ViewCall(view, "Runtime.evaluate",
                     {{"expression", expression}, {"returnByValue", true}, {"userGesture", userGesture}}, timeoutMs);
  if (!r.ok || r.result.contains("exceptionDetails")) return nullptr;
  const Json& value = r.result.at("result");
  return value.contains("value") ? value["value"] : Json(nullptr);
}

}  // namespace wkechromium
