// Program text (GBK) to and from the UTF-16 the windows hold and UTF-8 for output.
#pragma once

#include <string>

namespace ui {

std::u16string GbkToWide(const std::string& text);
std::string WideToGbk(const std::u16string& text);
std::string WideToUtf8(const std::u16string& text);

}  // namespace ui
