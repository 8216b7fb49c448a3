/*
 * Keeps one process-wide table of engine functions and fills it either through an explicit
 * resolver or, on the first Engine() call, from the platform's engine module. Both paths share one
 * once-flag, so after BindEngine runs, Engine() never loads the module and answers the explicitly
 * bound table.
 */
#include "engine_binding.h"

#include <mutex>

#include "platform/modules.h"

namespace {

EngineFunctions& Table() {
  static EngineFunctions table;
  return table;
}

std::once_flag& FirstLoad() {
  static std::once_flag once;
  return once;
}

}  // namespace

void BindEngine(const std::function<FARPROC(const char* name)>& resolve) {
  // A later Engine() must not load the module over an explicit choice.
  std::call_once(FirstLoad(), [] {});
  EngineFunctions& table = Table();
// Each function is looked up by its own name as text; a null address leaves that function
// answering its empty default.
#define ENGINE_BINDING_BIND(result, name, parameters) table.name.Bind(resolve(#name));
  WKE_FUNCTIONS(ENGINE_BINDING_BIND)
#undef ENGINE_BINDING_BIND
}

void BindEngineModule(HMODULE module) {
  BindEngine([module](const char* name) { return module != nullptr ? GetProcAddress(module, name) : nullptr; });
}

const EngineFunctions& Engine() {
  std::call_once(FirstLoad(), [] {
    HMODULE module = platform::LoadEngineModule();
    EngineFunctions& table = Table();
#define ENGINE_BINDING_BIND(result, name, parameters) \
  table.name.Bind(module != nullptr ? GetProcAddress(module, #name) : nullptr);
    WKE_FUNCTIONS(ENGINE_BINDING_BIND)
#undef ENGINE_BINDING_BIND
  });
  return Table();
}
