// Engine strings (wkeString): handles into a table of UTF-16 texts that live while a
// notification runs; and the per-thread buffers behind every string address the
// contract returns ("valid until the next call on that thread").
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "wke.h"

namespace wkechromium {

class EngineStrings {
 public:
  static wkeString Make(std::u16string text);
  static void Release(wkeString handle);
  // Null for an unknown handle.
  static const char16_t* Get(wkeString handle);
  static bool Set(wkeString handle, std::u16string text);
  static std::u16string Read(wkeString handle);

  // Copies text into the calling thread's return buffer and gives its address.
  static const char16_t* Temporary(std::u16string text);
};

// Holds an engine string for the length of one notification.
class ScopedEngineString {
 public:
  explicit ScopedEngineString(std::u16string text) : handle(EngineStrings::Make(std::move(text))) {}
  ~ScopedEngineString() { EngineStrings::Release(handle); }
  ScopedEngineString(const ScopedEngineString&) = delete;
  ScopedEngineString& operator=(const ScopedEngineString&) = delete;
  wkeString Get() const { return handle; }

 private:
  wkeString handle;
};

}  // namespace wkechromium
