// GBK and UTF-8 through the system's code pages, by way of UTF-16.
#include <windows.h>

#include "../text_codec.h"

namespace services {
namespace {

constexpr UINT kGbk = 936;

std::optional<std::wstring> ToWide(UINT codePage, const std::string& input) {
  if (input.empty()) return std::wstring();
  int size = static_cast<int>(input.size());
  int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, input.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, input.data(), size, wide.data(), units);
  return wide;
}

std::optional<std::string> FromWide(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int size = static_cast<int>(wide.size());
  // UTF-8 can say every character; for GBK an unrepresentable one is a failure.
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
  DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
  int bytes = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, usedDefaultOut);
  if (bytes <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), bytes, nullptr, usedDefaultOut);
  return out;
}

std::optional<std::string> Convert(UINT to, UINT from, const std::string& input) {
  auto wide = ToWide(from, input);
  if (!wide) return std::nullopt;
  return FromWide(to, *wide);
}

}  // namespace

std::optional<std::string> Utf8ToGbk(const std::string& utf8) { return Convert(kGbk, CP_UTF8, utf8); }
std::optional<std::string> GbkToUtf8(const std::string& gbk) { return Convert(CP_UTF8, kGbk, gbk); }

}  // namespace services
