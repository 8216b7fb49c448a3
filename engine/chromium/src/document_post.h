// The POST the program asked for with wkePostURLW. Page.navigate cannot post, so the
// main document request that it starts is paused on its way out and continued as the
// POST, with the body and a form content type unless the request named one.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace wkechromium {

class PendingPost {
 public:
  // The next main-frame document request (not a redirect) is sent as a POST with `body`.
  void Set(std::string body);
  // The body, once, for the request that is to carry it.
  std::optional<std::string> Take();

 private:
  std::mutex lock;  // guards what follows
  std::string body;
  bool pending = false;
};

// Fetch.continueRequest's parameters that send the paused `request` (Fetch.requestPaused's
// "request") as a POST of `body`.
nlohmann::json ContinueAsPost(const std::string& requestId, const nlohmann::json& request, const std::string& body);

}  // namespace wkechromium
