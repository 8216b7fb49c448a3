// What the browser wrote on its standard error, for a diagnostic line or a message:
// its lines joined on one (" | " between them, blanks trimmed, control characters as
// blanks), bounded to `bound` bytes, keeping its last words ("..." before them) or its
// first ("..." after them).
#pragma once

#include <string>

namespace wkechromium {

enum class KeptWords { Last, First };

std::string SaidOnOneLine(const std::string& text, size_t bound, KeptWords kept);

}  // namespace wkechromium
