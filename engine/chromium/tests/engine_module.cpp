/*
 * Opens the engine module by file path and binds each function listed in WKE_FUNCTIONS by its C
 * name. It also gives tests UTF-8 and UTF-16 conversions, and a loop that dispatches the thread's
 * window messages while it polls a predicate until a deadline.
 */
#include "engine_module.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "services/text_codec.h"
#include "win/kernel.h"
#include "win/user.h"

bool EngineModule::Load(std::string& missing) {
  // RTLD_NOW resolves every symbol at open, so an unresolved dependency fails here with dlerror's
  // text.
  library = dlopen(WKE_CHROMIUM_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    missing = dlerror();
    return false;
  }
// Each symbol is cast to its declared pointer type. The first absent name goes into missing and
// stops the binding, leaving the fields bound before it set.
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
  // Cleared so that the fixture's check of library sees no module.
  library = nullptr;
}

std::string Narrow(const char16_t* text) { return services::Utf16ToUtf8(services::Utf16View(text)); }

std::u16string Widen(const std::string& text) { return services::Utf8ToUtf16(text); }

namespace {
thread_local int dispatchDepth = 0;
}

int DispatchDepth() { return dispatchDepth; }

bool PumpMessagesFor(int milliseconds, bool (*done)(void*), void* context) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG message;
    // Every pending message is dispatched before done is tested, so notifications already queued
    // have run.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      // The thread-local depth lets DispatchDepth tell code reached from inside one of these
      // dispatches.
      ++dispatchDepth;
      DispatchMessageW(&message);
      --dispatchDepth;
    }
    if (done(context)) return true;
    // At the deadline, done is tested once more, so a condition met by the last batch still
    // counts.
    if (std::chrono::steady_clock::now() >= deadline) return done(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
