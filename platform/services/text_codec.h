// Conversions between program text (GBK) and the UTF-8 that Linux speaks at the
// services' edges: file names, command lines, terminal output.
#pragma once

#include <optional>
#include <string>

namespace services {

// Nothing when the input is not valid in its encoding or cannot be represented.
std::optional<std::string> Utf8ToGbk(const std::string& utf8);
std::optional<std::string> GbkToUtf8(const std::string& gbk);

}  // namespace services
