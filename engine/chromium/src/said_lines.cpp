#include "said_lines.h"

namespace wkechromium {

std::string SaidOnOneLine(const std::string& text, size_t bound, KeptWords kept) {
  std::string line, current;
  auto flush = [&] {
    while (!current.empty() && current.back() == ' ') current.pop_back();
    size_t first = current.find_first_not_of(' ');
    if (first != std::string::npos) line += (line.empty() ? "" : " | ") + current.substr(first);
    current.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\r')
      flush();
    else
      current += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  flush();
  if (line.size() <= bound) return line;
  return kept == KeptWords::Last ? "..." + line.substr(line.size() - bound) : line.substr(0, bound) + "...";
}

}  // namespace wkechromium
