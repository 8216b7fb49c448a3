#include "text_conversion.h"

#include <cstring>

#include "win/kernel.h"

void* ProcessHeapAllocZeroed(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }

void ProcessHeapFree(void* address) { HeapFree(GetProcessHeap(), 0, address); }

namespace {

ByteBuffer EmptyWide() { return ByteBuffer(2, 0); }

ByteBuffer MultiByteToBuffer(const char* text, int sourceBytes, UINT codePage) {
  int units = MultiByteToWideChar(codePage, 0, text, sourceBytes, nullptr, 0);
  if (units <= 0) return EmptyWide();
  std::u16string wide(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(codePage, 0, text, sourceBytes, AsWide(wide.data()), units) == 0) return EmptyWide();
  ByteBuffer buffer(static_cast<size_t>(units) * 2);
  std::memcpy(buffer.data(), wide.data(), buffer.size());
  return buffer;
}

std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

ByteBuffer TextToWide(const std::string& text, UINT codePage) {
  // The terminator is converted too.
  return MultiByteToBuffer(text.c_str(), static_cast<int>(text.size()) + 1, codePage);
}

ByteBuffer TextToWide(const char* text, UINT codePage) {
  return MultiByteToBuffer(text != nullptr ? text : "", static_cast<int>(text != nullptr ? std::strlen(text) : 0) + 1,
                           codePage);
}

std::string WideToText(const ByteBuffer& buffer, UINT codePage) {
  int units = static_cast<int>(buffer.size() / 2);  // an odd last byte is ignored
  if (units == 0) return {};
  std::u16string wide(static_cast<size_t>(units), u'\0');
  std::memcpy(wide.data(), buffer.data(), static_cast<size_t>(units) * 2);
  int bytes = WideCharToMultiByte(codePage, 0, AsWide(wide.data()), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string text(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(codePage, 0, AsWide(wide.data()), units, text.data(), bytes, nullptr, nullptr) == 0) return {};
  return UpToNul(text);
}

ByteBuffer StringToWide(const char* address, UINT codePage) {
  if (address == nullptr) return EmptyWide();
  return MultiByteToBuffer(address, -1, codePage);
}

std::string WideStringToText(const char16_t* text, UINT codePage) {
  if (text == nullptr) return {};
  int bytes = WideCharToMultiByte(codePage, 0, AsWide(text), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string converted(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(codePage, 0, AsWide(text), -1, converted.data(), bytes, nullptr, nullptr) == 0) return {};
  return UpToNul(converted);
}

std::string TextToUtf8(const std::string& text) { return WideToText(TextToWide(text, kProgramCodePage), CP_UTF8); }
