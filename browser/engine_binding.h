// The engine contract bound at run time: "wke.dll" is loaded with LoadLibraryA and
// every function of WKE_FUNCTIONS is looked up by name. A call of a function that the
// module lacks (or of any function when the module is missing) answers 0, false or
// empty (a null string address, a zero rect) and does nothing else. Boolean answers
// count by their low byte only.
#pragma once

#include <functional>
#include <type_traits>

#include "wke.h"
#include "win/kernel.h"

namespace engine_binding {

// What a bound function answers on the wire: booleans come back as a byte.
template <typename R>
struct Wire {
  using Type = R;
};
template <>
struct Wire<bool> {
  using Type = uint8_t;
};

template <typename Signature>
class Function;

template <typename R, typename... Args>
class Function<R(Args...)> {
 public:
  using Pointer = typename Wire<R>::Type(WKE_CALL*)(Args...);

  void Bind(FARPROC address) { pointer = reinterpret_cast<Pointer>(address); }

  R operator()(Args... args) const {
    if constexpr (std::is_void_v<R>) {
      if (pointer != nullptr) pointer(args...);
    } else if constexpr (std::is_same_v<R, bool>) {
      return pointer != nullptr && static_cast<uint8_t>(pointer(args...)) != 0;
    } else {
      if (pointer == nullptr) return R{};
      return pointer(args...);
    }
  }

 private:
  Pointer pointer = nullptr;
};

}  // namespace engine_binding

struct EngineFunctions {
#define ENGINE_BINDING_MEMBER(result, name, parameters) engine_binding::Function<result parameters> name;
  WKE_FUNCTIONS(ENGINE_BINDING_MEMBER)
#undef ENGINE_BINDING_MEMBER
};

// The bound contract. The first use loads "wke.dll" (the platform maps it to the
// chosen engine module); later uses answer the same table.
const EngineFunctions& Engine();

// Binds every function anew through resolve (name -> address, null when missing).
// For start-up choices and tests; call it while no view exists.
void BindEngine(const std::function<FARPROC(const char* name)>& resolve);

// Binds the functions of module (null: every function missing).
void BindEngineModule(HMODULE module);
