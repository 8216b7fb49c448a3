#include "protocol_message.h"

#include <string>

namespace wkechromium {

using Json = nlohmann::json;

namespace {

int HexValue(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The text with every \u escape of an unpaired surrogate replaced by \uFFFD.
std::string ReplaceLoneSurrogateEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    int unit = text[i + 1] == 'u' ? HexValue(text, i + 2) : -1;
    bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 11 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
      int next = HexValue(text, i + 8);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
    }
    if (high || low) {
      out += "\\uFFFD";
      i += 5;
      continue;
    }
    out.append(text.substr(i, 2));  // any other escape, including an escaped backslash
    ++i;
  }
  return out;
}

}  // namespace

Json ParseProtocolMessage(std::string_view text) {
  Json message = Json::parse(text, nullptr, false);
  if (!message.is_discarded() || text.find("\\u") == std::string_view::npos) return message;
  return Json::parse(ReplaceLoneSurrogateEscapes(text), nullptr, false);
}

}  // namespace wkechromium
