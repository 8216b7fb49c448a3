/*
 * Test-side access to the engine library. Load opens it and binds each function WKE_FUNCTIONS
 * lists by its exported name, and Unload closes it. Narrow and Widen convert between UTF-16 and
 * UTF-8. PumpMessagesFor dispatches this thread's window messages until a condition holds or time
 * runs out, and counts nesting so DispatchDepth tells whether a call comes from inside a dispatch.
 */
#include "EngineModule.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "win/kernel.h"
#include "win/user.h"

bool EngineModule::Load(std::string& missing) {
  // RTLD_NOW resolves every symbol at open, so a library with unresolved symbols fails here rather
  // than at its first call.
  library = dlopen(WKE_CHROMIUM_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    missing = dlerror();
    return false;
  }
// The first export the library lacks stops the binding and puts its name into missing; bindings
// made before it stay set.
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
  if (!text || !*text) return {};
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length -1 makes the count include the terminating NUL, so a result of 1 or less means no
  // text. That NUL is popped after conversion.
  if (bytes <= 1) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

std::u16string Widen(const std::string& text) {
  if (text.empty()) return {};
  // With an explicit length no terminator is counted, so unlike Narrow nothing is popped
  // afterwards.
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
  return out;
}

namespace {
// Each thread has its own depth, so a pump on one thread does not change what DispatchDepth
// reports on another.
thread_local int dispatchDepth = 0;
}

int DispatchDepth() { return dispatchDepth; }

bool PumpMessagesFor(int milliseconds, bool (*done)(void*), void* context) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      // The depth is raised only around DispatchMessageW, so a handler that calls DispatchDepth
      // sees at least 1.
      ++dispatchDepth;
      DispatchMessageW(&message);
      --dispatchDepth;
    }
    if (done(context)) return true;
    // At the deadline, done is asked once more after the last dispatch, so a condition met at the
    // very end still counts. A timeout of 0 gives exactly one pass.
    if (std::chrono::steady_clock::now() >= deadline) return done(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
