// Conversions through the platform's code pages (936 for program text).
#include "text_codec.h"

#include "win/kernel.h"

namespace ui {
namespace {

std::string WideTo(UINT codePage, const std::u16string& text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int bytes = WideCharToMultiByte(codePage, 0, AsWide(text.data()), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, AsWide(text.data()), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace

std::u16string GbkToWide(const std::string& text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_GBK, 0, text.data(), size, nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_GBK, 0, text.data(), size, AsWide(out.data()), units);
  return out;
}

std::string WideToGbk(const std::u16string& text) { return WideTo(CP_GBK, text); }
std::string WideToUtf8(const std::u16string& text) { return WideTo(CP_UTF8, text); }

}  // namespace ui
