// Parsing one message of the DevTools pipe.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace wkechromium {

// One message of the pipe as JSON; discarded when it is not JSON. Chromium writes a
// lone UTF-16 surrogate of a page's text as a \uD8xx escape, which strict JSON
// refuses: such escapes read as U+FFFD, so that the message is not lost.
nlohmann::json ParseProtocolMessage(std::string_view text);

}  // namespace wkechromium
