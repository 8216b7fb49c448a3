// HTTP GET of a whole body.
#pragma once

#include <optional>
#include <string>

#include "services/bytes.h"

namespace services {

// The response body; nothing when the fetch fails. Connect and total time-outs are
// bounded.
std::optional<Bytes> HttpFetch(const std::string& url);

}  // namespace services
