#include "utf.h"

#include "win/kernel.h"

namespace scripted {

// The platform's code-page conversion does the work: lone surrogates and undecodable
// bytes become U+FFFD there, as the engine's texts want.

std::string Utf16ToUtf8(const std::u16string& text) {
  if (text.empty()) return {};
  const int units = static_cast<int>(text.size());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, AsWide(text.data()), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, AsWide(text.data()), units, out.data(), bytes, nullptr, nullptr) != bytes) return {};
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  if (text == nullptr) return {};
  return Utf16ToUtf8(std::u16string(text));
}

std::u16string Utf8ToUtf16(const std::string& text) {
  if (text.empty()) return {};
  const int bytes = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, AsWide(out.data()), units) != units) return {};
  return out;
}

}  // namespace scripted
