/*
 * Builds a WindowOpenRequest from a window.open notice. The address and name are copied as given,
 * and the size starts at the opener's. Each "key=value" entry of windowFeatures may then override
 * width, height, left (x) or top (y).
 */
#include "window_open.h"

#include <cstdlib>

namespace wkechromium {

WindowOpenRequest WindowOpenRequestOf(const nlohmann::json& params, int openerWidth, int openerHeight) {
  WindowOpenRequest request;
  request.url = params.value("url", std::string());
  request.name = params.value("windowName", std::string());
  request.width = openerWidth;
  request.height = openerHeight;
  for (const auto& feature : params.value("windowFeatures", nlohmann::json::array())) {
    std::string f = feature.is_string() ? feature.get<std::string>() : std::string();
    auto eq = f.find('=');
    // With no '=' the whole entry is the key and the value is empty, so a bare "width" gives
    // atoi("") = 0. A later duplicate overwrites an earlier one.
    std::string key = f.substr(0, eq), value = eq == std::string::npos ? "" : f.substr(eq + 1);
    if (key == "width") request.width = atoi(value.c_str());
    if (key == "height") request.height = atoi(value.c_str());
    if (key == "left") request.x = atoi(value.c_str());
    if (key == "top") request.y = atoi(value.c_str());
  }
  return request;
}

}  // namespace wkechromium
