// UTF-8 and UTF-16 conversion at the engine's edges (the engine is UTF-8 inside).
#pragma once

#include <string>

namespace scripted {

std::string Utf16ToUtf8(const char16_t* text);  // null gives empty text
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace scripted
