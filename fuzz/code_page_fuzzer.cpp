// The code-page conversions: MultiByteToWideChar and WideCharToMultiByte for GBK
// (936, also CP_ACP) and UTF-8 (65001), the text codec beside them, and the program's
// text conversions over it.
// The first byte chooses the code page and the direction; the rest is the text, as
// bytes or as UTF-16 code units.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "services/text_codec.h"
#include "text_conversion.h"
#include "win/kernel.h"

namespace {

constexpr DWORD kErrInvalidChars = 0x00000008;  // MB_ERR_INVALID_CHARS
constexpr DWORD kInsufficientBuffer = 122;      // ERROR_INSUFFICIENT_BUFFER
constexpr UINT kCodePages[] = {CP_GBK, CP_UTF8, CP_ACP};

// Output buffers of exactly the size given, so that a write past it is caught.
std::u16string ToWide(UINT codePage, DWORD flags, const char* bytes, int count, bool& ok) {
  int units = MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0);
  ok = units > 0;
  if (!ok) return {};
  auto buffer = std::make_unique<char16_t[]>(units);
  FUZZ_CHECK(MultiByteToWideChar(codePage, flags, bytes, count, buffer.get(), units) == units);
  if (units > 1) {
    // One unit short fails whole and says why.
    auto shorter = std::make_unique<char16_t[]>(units - 1);
    SetLastError(0);
    FUZZ_CHECK(MultiByteToWideChar(codePage, flags, bytes, count, shorter.get(), units - 1) == 0);
    FUZZ_CHECK(GetLastError() == kInsufficientBuffer);
  }
  return std::u16string(buffer.get(), units);
}

std::string ToBytes(UINT codePage, const char16_t* units, int count, bool& usedDefault) {
  BOOL used = FALSE;
  BOOL* usedOut = codePage == CP_UTF8 ? nullptr : &used;
  int bytes = WideCharToMultiByte(codePage, 0, units, count, nullptr, 0, nullptr, usedOut);
  FUZZ_CHECK(bytes > 0);  // every UTF-16 text has a form in both code pages
  auto buffer = std::make_unique<char[]>(bytes);
  FUZZ_CHECK(WideCharToMultiByte(codePage, 0, units, count, buffer.get(), bytes, nullptr, usedOut) == bytes);
  usedDefault = used != FALSE;
  if (bytes > 1) {
    auto shorter = std::make_unique<char[]>(bytes - 1);
    SetLastError(0);
    FUZZ_CHECK(WideCharToMultiByte(codePage, 0, units, count, shorter.get(), bytes - 1, nullptr, usedOut) == 0);
    FUZZ_CHECK(GetLastError() == kInsufficientBuffer);
  }
  return std::string(buffer.get(), bytes);
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Bytes to UTF-16: lenient decoding always succeeds; strict decoding succeeds only
// on valid text, agrees with the lenient one and converts back to the same bytes.
void FromBytes(UINT codePage, const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  int count = static_cast<int>(size);
  bool lenientOk = false;
  std::u16string lenient = ToWide(codePage, 0, bytes, count, lenientOk);
  FUZZ_CHECK(lenientOk);
  FUZZ_CHECK(lenient.size() <= size);
  // The codec decodes anything; UTF-8 it decodes is well-formed, so it survives a
  // round trip unchanged.
  std::string_view text(bytes, size);
  std::u16string decoded = codePage == CP_UTF8 ? services::Utf8ToUtf16(text) : services::GbkToUtf16(text);
  FUZZ_CHECK(decoded.size() <= size);
  if (codePage == CP_UTF8) FUZZ_CHECK(services::Utf8ToUtf16(services::Utf16ToUtf8(decoded)) == decoded);
  bool strictOk = false;
  std::u16string strict = ToWide(codePage, kErrInvalidChars, bytes, count, strictOk);
  if (!strictOk) return;
  FUZZ_CHECK(strict == lenient);
  FUZZ_CHECK(decoded == strict);
  bool usedDefault = false;
  std::string back = ToBytes(codePage, strict.data(), static_cast<int>(strict.size()), usedDefault);
  FUZZ_CHECK(!usedDefault);
  FUZZ_CHECK(back == std::string(bytes, size));
}

// UTF-16 to bytes: what converts without the default character converts back to the
// same units; in UTF-8 only lone surrogates change, each into U+FFFD.
void FromUnits(UINT codePage, const uint8_t* data, size_t size) {
  size_t count = size / 2;
  auto units = std::make_unique<char16_t[]>(count);
  std::memcpy(units.get(), data, count * 2);
  std::u16string original(units.get(), count);
  bool usedDefault = false;
  std::string bytes = ToBytes(codePage, units.get(), static_cast<int>(count), usedDefault);
  bool ok = false;
  std::u16string back = ToWide(codePage, kErrInvalidChars, bytes.data(), static_cast<int>(bytes.size()), ok);
  FUZZ_CHECK(ok);
  std::u16string_view text(original);
  if (codePage != CP_UTF8) {
    if (!usedDefault) FUZZ_CHECK(back == original);
    if (!usedDefault) FUZZ_CHECK(services::Utf16ToGbk(text) == bytes);
    return;
  }
  FUZZ_CHECK(services::Utf16ToUtf8(text) == bytes);
  std::u16string expected;
  for (size_t i = 0; i < count; ++i) {
    char16_t unit = original[i];
    bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && original[i + 1] >= 0xDC00 &&
                original[i + 1] <= 0xDFFF;
    if (pair) {
      expected += unit;
      expected += original[++i];
    } else {
      expected += IsSurrogate(unit) ? u'\uFFFD' : unit;
    }
  }
  FUZZ_CHECK(back == expected);
}

// The program's conversions: text to a NUL-ended UTF-16 buffer and back.
void ProgramText(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string upToZero = text.substr(0, text.find('\0'));
  ByteBuffer wide = TextToWide(text);
  FUZZ_CHECK(wide.size() >= 2 && wide.size() % 2 == 0);
  FUZZ_CHECK(wide[wide.size() - 1] == 0 && wide[wide.size() - 2] == 0);
  ByteBuffer fromAddress = StringToWide(upToZero.c_str());
  ByteBuffer fromPointer = TextToWide(upToZero.c_str());
  FUZZ_CHECK(fromAddress == fromPointer);
  std::string back = WideToText(wide);
  std::string viaPointer = WideStringToText(reinterpret_cast<const char16_t*>(fromAddress.data()));
  FUZZ_CHECK(back.find('\0') == std::string::npos);
  FUZZ_CHECK(back == viaPointer);
  bool ok = false;
  ToWide(CP_GBK, kErrInvalidChars, upToZero.data(), static_cast<int>(upToZero.size()), ok);
  if (ok || upToZero.empty()) FUZZ_CHECK(viaPointer == upToZero);
  // UTF-8 of valid text converts back to the same text.
  std::string utf8 = TextToUtf8(upToZero);
  if (ok) FUZZ_CHECK(services::StrictUtf8ToGbk(utf8) == upToZero);
  // A buffer of odd length loses its last byte only.
  ByteBuffer odd(data, data + size);
  std::string oddText = WideToText(odd);
  ByteBuffer even(data, data + (size & ~size_t{1}));
  FUZZ_CHECK(oddText == WideToText(even));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t choice = data[0];
  const uint8_t* rest = data + 1;
  size_t restSize = size - 1;
  UINT codePage = kCodePages[(choice & 3) % 3];
  switch ((choice >> 2) % 3) {
    case 0:
      FromBytes(codePage, rest, restSize);
      break;
    case 1:
      if (restSize >= 2) FromUnits(codePage, rest, restSize);
      break;
    default:
      ProgramText(rest, restSize);
      break;
  }
  return 0;
}
