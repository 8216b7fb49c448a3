#include "text_codec.h"

#include "win/kernel.h"

namespace wkechromium {

// The platform's code-page conversions (iconv underneath) do the work: ill-formed
// UTF-8 becomes U+FFFD per bad byte, and a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  int units = static_cast<int>(text.size());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, AsWide(text.data()), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, AsWide(text.data()), units, out.data(), bytes, nullptr, nullptr) != bytes) return {};
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  int bytes = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, AsWide(out.data()), units) != units) return {};
  return out;
}

std::u16string_view WideView(const char16_t* text) {
  if (!text) return {};
  return {text, static_cast<size_t>(lstrlenW(AsWide(text)))};
}

}  // namespace wkechromium
