// Conversions between program text (GBK, code page 936), UTF-16LE buffers and UTF-8,
// and the process-heap blocks the engine settings travel in. Every code page
// argument defaults to 936.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

// A counted array of bytes owned by whoever receives it. A UTF-16 buffer made here
// holds UTF-16LE code units followed by one NUL code unit.
using ByteBuffer = std::vector<uint8_t>;

constexpr UINT kProgramCodePage = 936;

void* ProcessHeapAllocZeroed(size_t size);
void ProcessHeapFree(void* address);

ByteBuffer TextToWide(const std::string& text, UINT codePage = kProgramCodePage);
ByteBuffer TextToWide(const char* text, UINT codePage = kProgramCodePage);  // null counts as empty
std::string WideToText(const ByteBuffer& buffer, UINT codePage = kProgramCodePage);
ByteBuffer StringToWide(const char* address, UINT codePage = kProgramCodePage);
std::string WideStringToText(const char16_t* text, UINT codePage = kProgramCodePage);
std::string TextToUtf8(const std::string& text);

// The buffer's data as the engine takes it: the first code unit, or null when empty.
inline const char16_t* WideData(const ByteBuffer& buffer) {
  return buffer.empty() ? nullptr : reinterpret_cast<const char16_t*>(buffer.data());
}
