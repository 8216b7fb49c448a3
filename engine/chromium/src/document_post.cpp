#include "document_post.h"

#include <strings.h>

#include "frame_buffer.h"

namespace wkechromium {

void PendingPost::Set(std::string postBody) {
  std::lock_guard<std::mutex> hold(lock);
  body = std::move(postBody);
  pending = true;
}

std::optional<std::string> PendingPost::Take() {
  std::lock_guard<std::mutex> hold(lock);
  if (!pending) return std::nullopt;
  pending = false;
  return std::move(body);
}

nlohmann::json ContinueAsPost(const std::string& requestId, const nlohmann::json& request, const std::string& body) {
  using Json = nlohmann::json;
  Json headers = request.value("headers", Json::object());
  Json list = Json::array();
  bool typed = false;
  for (auto& [name, value] : headers.items()) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) typed = true;
    list.push_back({{"name", name}, {"value", value.is_string() ? value.get<std::string>() : value.dump()}});
  }
  if (!typed) list.push_back({{"name", "Content-Type"}, {"value", "application/x-www-form-urlencoded"}});
  return {{"requestId", requestId}, {"method", "POST"}, {"postData", EncodeBase64(body)}, {"headers", list}};
}

}  // namespace wkechromium
