// A run of bytes, as files, the cipher and HTTP hand them over.
#pragma once

#include <cstdint>
#include <vector>

namespace services {

using Bytes = std::vector<uint8_t>;

}  // namespace services
