// UTF-8 and UTF-16 conversions at the engine's edges. Ill-formed input becomes
// U+FFFD instead of failing, so that a page's text never breaks a call.
#pragma once

#include <string>
#include <string_view>

namespace wkechromium {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// A NUL-terminated UTF-16 string; null reads as empty.
std::u16string_view WideView(const char16_t* text);

}  // namespace wkechromium
