// Code-page conversion between GBK (936) or UTF-8 (65001) and UTF-16, over iconv.
#include <iconv.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <string>

#include "kernel/errors.h"
#include "win/kernel.h"

namespace {

constexpr DWORD kErrInvalidChars = 0x00000008;  // MB_ERR_INVALID_CHARS

// The iconv name of a code page, or nullptr for one the platform does not know.
const char* CharsetOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_GBK:
      return "GBK";
    case CP_UTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

// Opening an iconv descriptor is costly (glibc loads its GBK tables each time), so
// each thread keeps one per code page and direction, reset to the initial state on reuse.
iconv_t CachedDescriptor(UINT codePage, bool toWide) {
  struct Cache {
    iconv_t handles[2][2];
    Cache() {
      for (auto& page : handles) std::fill(std::begin(page), std::end(page), reinterpret_cast<iconv_t>(-1));
    }
    ~Cache() {
      for (auto& page : handles)
        for (iconv_t handle : page)
          if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
  };
  thread_local Cache cache;
  iconv_t& handle = cache.handles[codePage == CP_UTF8 ? 1 : 0][toWide ? 1 : 0];
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    handle = toWide ? iconv_open("UTF-16LE", CharsetOf(codePage)) : iconv_open(CharsetOf(codePage), "UTF-16LE");
  } else {
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
  }
  return handle;
}

class Converter {
 public:
  Converter(UINT codePage, bool toWide) : handle_(CachedDescriptor(codePage, toWide)) {}
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can; answers the errno of the stop, 0 when all is done.
  int Run(const char*& in, size_t& inLeft, std::string& out) {
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      size_t done = iconv(handle_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      if (done == static_cast<size_t>(-1) && errno != E2BIG) return errno;
    }
    return 0;
  }

 private:
  iconv_t handle_;
};

// Bytes to UTF-16. Undecodable bytes become the replacement character, one per
// byte, unless strict; then the whole conversion fails.
bool Decode(UINT codePage, const char* source, size_t bytes, bool strict, std::u16string& result) {
  Converter converter(codePage, true);
  if (!converter.valid()) return false;
  const char16_t replacement = codePage == CP_UTF8 ? u'\uFFFD' : u'?';
  std::string raw;
  const char* in = source;
  size_t left = bytes;
  while (left > 0) {
    int stop = converter.Run(in, left, raw);
    if (stop == 0) break;
    if (strict) return false;
    raw.append(reinterpret_cast<const char*>(&replacement), 2);
    if (stop == EINVAL) break;  // a sequence cut off at the end
    ++in;
    --left;
  }
  result.assign(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / 2);
  return true;
}

// UTF-16 to bytes. A character the code page cannot hold becomes defaultChar (and
// sets usedDefault); in UTF-8 only a lone surrogate can fail, and it becomes U+FFFD.
bool Encode(UINT codePage, const char16_t* source, size_t units, char defaultChar, bool& usedDefault,
            std::string& result) {
  Converter converter(codePage, false);
  if (!converter.valid()) return false;
  const char* in = reinterpret_cast<const char*>(source);
  size_t left = units * 2;
  while (left > 0) {
    int stop = converter.Run(in, left, result);
    if (stop == 0) break;
    // One unit at a time: a code page without the character gives one default
    // character per UTF-16 unit, so a surrogate pair becomes two, as on Windows.
    if (codePage == CP_UTF8) {
      result += "\xEF\xBF\xBD";
    } else {
      result += defaultChar;
      usedDefault = true;
    }
    in += 2;
    left -= std::min<size_t>(left, 2);
  }
  return true;
}

}  // namespace

UINT WINAPI GetACP() { return CP_GBK; }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR destination,
                               int destinationUnits) {
  if (!CharsetOf(codePage)) {
    SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  if (!source || sourceBytes == 0 || sourceBytes < -1 || destinationUnits < 0 ||
      (!destination && destinationUnits > 0)) {
    SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  size_t bytes = sourceBytes == -1 ? strlen(source) + 1 : static_cast<size_t>(sourceBytes);
  std::u16string wide;
  if (!Decode(codePage, source, bytes, flags & kErrInvalidChars, wide)) {
    SetLastError(platform::kErrorNoUnicodeTranslation);
    return 0;
  }
  if (destinationUnits == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<size_t>(destinationUnits)) {
    SetLastError(platform::kErrorInsufficientBuffer);
    return 0;
  }
  memcpy(destination, wide.data(), wide.size() * sizeof(char16_t));
  return static_cast<int>(wide.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR source, int sourceUnits, LPSTR destination,
                               int destinationBytes, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  // UTF-8 has no default character, as on Windows.
  bool defaultArgumentsRefused = codePage == CP_UTF8 && (defaultChar || usedDefaultChar);
  if (!CharsetOf(codePage) || defaultArgumentsRefused || !source || sourceUnits == 0 || sourceUnits < -1 ||
      destinationBytes < 0 || (!destination && destinationBytes > 0)) {
    SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  size_t units = sourceUnits == -1 ? static_cast<size_t>(lstrlenW(source)) + 1 : static_cast<size_t>(sourceUnits);
  bool usedDefault = false;
  std::string bytes;
  if (!Encode(codePage, source, units, defaultChar ? defaultChar[0] : '?', usedDefault, bytes)) {
    SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  if (destinationBytes == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<size_t>(destinationBytes)) {
    SetLastError(platform::kErrorInsufficientBuffer);
    return 0;
  }
  memcpy(destination, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

int WINAPI lstrlenW(LPCWSTR text) {
  if (!text) return 0;
  int length = 0;
  while (text[length]) ++length;
  return length;
}
