// The script shapes the program runs, evaluated against a view's document, and the
// store of script values that wkeRunJSW hands out.
#pragma once

#include <string>

#include "wke.h"

namespace scripted {

class ScriptedView;

struct ScriptValue {
  enum class Kind { Undefined, Null, Boolean, Number, String, Function };
  Kind kind = Kind::Undefined;
  double number = 0;
  std::string text;  // strings and functions

  std::string Text() const;  // as JavaScript's String() gives it
  int Int() const;           // as JavaScript's ToInt32 gives it
};

// Runs script (UTF-8) in view; view may be null (no page: undefined).
ScriptValue RunScript(ScriptedView* view, const std::string& script);

// Script values live in a ring of recent results; an old or unknown value reads as
// undefined.
jsValue StoreValue(const ScriptValue& value);
ScriptValue LookupValue(jsValue value);

}  // namespace scripted
