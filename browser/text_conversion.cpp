#include "text_conversion.h"

#include <cstring>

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

}  // namespace

ByteBuffer TextToWide(const std::string& text) { return TerminatedBuffer(services::GbkToUtf16(text)); }

ByteBuffer TextToWide(const char* text) {
  return TerminatedBuffer(services::GbkToUtf16(text != nullptr ? std::string_view(text) : std::string_view()));
}

std::string WideToText(const ByteBuffer& buffer) {
  std::u16string wide(buffer.size() / 2, u'\0');  // an odd last byte is ignored
  // An empty buffer may have no storage at all: memcpy must not see its null address.
  if (!wide.empty()) std::memcpy(wide.data(), buffer.data(), wide.size() * 2);
  return services::Utf16ToGbk(std::u16string_view(wide).substr(0, wide.find(u'\0')));
}

ByteBuffer StringToWide(const char* address) { return TextToWide(address); }

std::string WideStringToText(const char16_t* text) { return services::Utf16ToGbk(services::Utf16View(text)); }

std::string TextToUtf8(const std::string& text) {
  return services::GbkToUtf8(std::string_view(text).substr(0, text.find('\0')));
}
