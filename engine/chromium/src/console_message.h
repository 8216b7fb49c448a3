// The page's console output and uncaught exceptions as the contract's console record
// has them: source kind and level as the old engine numbered them, the text, the
// script's address and its 1-based line.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace wkechromium {

struct ConsoleEntry {
  int source = 0;  // 2 a script's exception, 4 the console API
  int level = 1;   // 1 log, 2 warning, 3 error, 4 debug, 5 info
  std::string text;
  std::string url;
  uint32_t line = 0;  // 0 when unknown
};

// Runtime.consoleAPICalled
ConsoleEntry ConsoleEntryOfCall(const nlohmann::json& params);
// Runtime.exceptionThrown
ConsoleEntry ConsoleEntryOfException(const nlohmann::json& params);

}  // namespace wkechromium
