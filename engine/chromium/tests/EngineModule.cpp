#include "EngineModule.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "win/user.h"

bool EngineModule::Load(std::string& missing) {
  library = dlopen(WKE_CHROMIUM_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    missing = dlerror();
    return false;
  }
#define WKE_BIND(result, name, parameters)                                      \
  name = reinterpret_cast<result(WKE_CALL*) parameters>(dlsym(library, #name)); \
  if (!name) {                                                                  \
    missing = #name;                                                            \
    return false;                                                               \
  }
  WKE_FUNCTIONS(WKE_BIND)
#undef WKE_BIND
  return true;
}

void EngineModule::Unload() {
  if (library) dlclose(library);
  library = nullptr;
}

std::string Narrow(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (const char16_t* p = text; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = text[i];
    char32_t c;
    int n;
    if (b < 0x80) c = b, n = 1;
    else if ((b & 0xE0) == 0xC0) c = b & 0x1F, n = 2;
    else if ((b & 0xF0) == 0xE0) c = b & 0x0F, n = 3;
    else c = b & 0x07, n = 4;
    for (int k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

namespace {
thread_local int dispatchDepth = 0;
}

int DispatchDepth() { return dispatchDepth; }

bool PumpMessagesFor(int milliseconds, bool (*done)(void*), void* context) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      ++dispatchDepth;
      DispatchMessageW(&message);
      --dispatchDepth;
    }
    if (done(context)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
