// Loads the engine module the way the program does (by file, at run time) and binds
// every contract function by its C name.
#pragma once

#include <string>

#include "wke.h"

struct EngineModule {
#define WKE_BIND_FIELD(result, name, parameters) result(WKE_CALL* name) parameters = nullptr;
  WKE_FUNCTIONS(WKE_BIND_FIELD)
#undef WKE_BIND_FIELD

  // False (with `missing` naming the first absent function) when the module or one of
  // its functions cannot be found.
  bool Load(std::string& missing);
  void Unload();

  void* library = nullptr;
};

// Text of a UTF-16 string as UTF-8, for assertions.
std::string Narrow(const char16_t* text);
std::u16string Widen(const std::string& text);

// Waits up to timeoutMs for `done`, dispatching the calling thread's window messages
// meanwhile (so that notifications run). Returns done().
template <typename Predicate>
bool PumpUntil(Predicate done, int timeoutMs);

bool PumpMessagesFor(int milliseconds, bool (*done)(void*), void* context);
// How many DispatchMessageW calls of PumpUntil are running on this thread.
int DispatchDepth();

template <typename Predicate>
bool PumpUntil(Predicate done, int timeoutMs) {
  auto thunk = [](void* p) { return (*static_cast<Predicate*>(p))(); };
  return PumpMessagesFor(timeoutMs, thunk, &done);
}
