// A page's window.open as the program's new-view handler hears of it: the address, the
// window's name, and where and how large the page asked it to be (the opener's size
// when it did not say).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace wkechromium {

struct WindowOpenRequest {
  std::string url;
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Page.windowOpen
WindowOpenRequest WindowOpenRequestOf(const nlohmann::json& params, int openerWidth, int openerHeight);

}  // namespace wkechromium
