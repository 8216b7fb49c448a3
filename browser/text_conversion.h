// Program text (GBK) in and out of the NUL-ended UTF-16LE buffers the engine takes,
// and to UTF-8, through the platform's text codec (services/text_codec.h, which says
// what becomes of ill-formed text); and the process-heap blocks the engine settings
// travel in.
#pragma once

#include <cstdint>
#include <string>

#include "services/bytes.h"

// A counted array of bytes owned by whoever receives it. A UTF-16 buffer made here
// holds UTF-16LE code units followed by one NUL code unit.
using ByteBuffer = services::Bytes;

void* ProcessHeapAllocZeroed(size_t size);
void ProcessHeapFree(void* address);

// Each conversion takes the code page of the text, 936 (GBK, the program's own) when
// none is given: 936 and 65001 (UTF-8) through the codec, any other through the
// system's conversions. A page the system cannot convert gives a buffer of just the
// terminator, or empty text.
constexpr unsigned kProgramCodePage = 936;

// The whole text, embedded NULs too, then the terminator.
ByteBuffer TextToWide(const std::string& text, unsigned codePage = kProgramCodePage);
ByteBuffer TextToWide(const char* text, unsigned codePage = kProgramCodePage);  // null counts as empty
// Whole code units only (an odd last byte is ignored), up to the first NUL.
std::string WideToText(const ByteBuffer& buffer, unsigned codePage = kProgramCodePage);
ByteBuffer StringToWide(const char* address, unsigned codePage = kProgramCodePage);  // null counts as empty
std::string WideStringToText(const char16_t* text, unsigned codePage = kProgramCodePage);  // null counts as empty
// Up to the first NUL.
std::string TextToUtf8(const std::string& text);

// The buffer's data as the engine takes it: the first code unit, or null when empty.
inline const char16_t* WideData(const ByteBuffer& buffer) {
  return buffer.empty() ? nullptr : reinterpret_cast<const char16_t*>(buffer.data());
}
