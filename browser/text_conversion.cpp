#include "text_conversion.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "services/text_codec.h"
#include "win/kernel.h"

void* ProcessHeapAllocZeroed(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }

void ProcessHeapFree(void* address) { HeapFree(GetProcessHeap(), 0, address); }

namespace {

ByteBuffer TerminatedBuffer(std::u16string wide) {
  wide += u'\0';
  ByteBuffer buffer(wide.size() * 2);
  std::memcpy(buffer.data(), wide.data(), buffer.size());
  return buffer;
}

// Text of a code page as UTF-16; nothing when the system cannot convert it.
std::optional<std::u16string> ToUtf16(std::string_view text, unsigned codePage) {
  if (codePage == kProgramCodePage) return services::GbkToUtf16(text);
  if (codePage == CP_UTF8) return services::Utf8ToUtf16(text);
  if (text.empty()) return std::u16string();
  int units = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                          reinterpret_cast<LPWSTR>(wide.data()), units) != units)
    return std::nullopt;
  return wide;
}

// UTF-16 as text of a code page (the system's default character for what it lacks);
// empty when the system cannot convert to it.
std::string FromUtf16(std::u16string_view wide, unsigned codePage) {
  if (codePage == kProgramCodePage) return services::Utf16ToGbk(wide);
  if (codePage == CP_UTF8) return services::Utf16ToUtf8(wide);
  if (wide.empty()) return {};
  auto units = reinterpret_cast<LPCWSTR>(wide.data());
  int bytes = WideCharToMultiByte(codePage, 0, units, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string text(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(codePage, 0, units, static_cast<int>(wide.size()), text.data(), bytes, nullptr, nullptr) !=
      bytes)
    return {};
  return text;
}

}  // namespace

ByteBuffer TextToWide(const std::string& text, unsigned codePage) {
  return TerminatedBuffer(ToUtf16(text, codePage).value_or(std::u16string()));
}

ByteBuffer TextToWide(const char* text, unsigned codePage) {
  return TextToWide(text != nullptr ? std::string(text) : std::string(), codePage);
}

std::string WideToText(const ByteBuffer& buffer, unsigned codePage) {
  std::u16string wide(buffer.size() / 2, u'\0');  // an odd last byte is ignored
  // An empty buffer may have no storage at all: memcpy must not see its null address.
  if (!wide.empty()) std::memcpy(wide.data(), buffer.data(), wide.size() * 2);
  return FromUtf16(std::u16string_view(wide).substr(0, wide.find(u'\0')), codePage);
}

ByteBuffer StringToWide(const char* address, unsigned codePage) { return TextToWide(address, codePage); }

std::string WideStringToText(const char16_t* text, unsigned codePage) {
  return FromUtf16(services::Utf16View(text), codePage);
}

std::string TextToUtf8(const std::string& text) {
  return services::GbkToUtf8(std::string_view(text).substr(0, text.find('\0')));
}
