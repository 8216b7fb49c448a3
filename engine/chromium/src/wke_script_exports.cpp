// Scripts and their values, and engine strings.
#include "engine_strings.h"
#include "export_support.h"
#include "page_scripts.h"

using namespace wkechromium;

namespace {

constexpr int kScriptTimeoutMs = 20000;

jsValue RunScript(wkeWebView handle, const std::string& script) {
  auto view = ViewOf(handle);
  if (!view) return 0;
  Reply r = Protocol().Call("Runtime.evaluate",
                            {{"expression", WrapForValue(script)}, {"returnByValue", true}, {"userGesture", true}},
                            view->Session(), kScriptTimeoutMs);
  if (!r.ok) {
    // A script that never ends would hold the page: stop it.
    if (r.error == "timed out") Protocol().Post("Runtime.terminateExecution", Json::object(), view->Session());
    return 0;
  }
  std::u16string text = u"undefined";
  int32_t integer = 0;
  const Json& value = r.result.at("result");
  if (!r.result.contains("exceptionDetails") && value.contains("value") && value["value"].is_array() &&
      value["value"].size() == 2) {
    const Json& pair = value["value"];
    if (pair[0].is_string()) text = services::Utf8ToUtf16(pair[0].get<std::string>());
    if (pair[1].is_number_integer()) integer = pair[1].get<int32_t>();
  }
  return ChromiumEngine::Instance().Values().Add(std::move(text), integer);
}

}  // namespace

WKE_EXPORT jsValue WKE_CALL wkeRunJSW(wkeWebView view, const char16_t* script) try {
  return RunScript(view, services::Utf16ToUtf8(services::Utf16View(script)));
} WKE_FALLBACK(0)

// The 8-bit script is UTF-8 (ASCII in practice).
WKE_EXPORT jsValue WKE_CALL wkeRunJS(wkeWebView view, const char* script) try {
  return RunScript(view, script ? std::string(script) : std::string());
} WKE_FALLBACK(0)

// Values carry their own text and integer, so any state, 0 included, will do.
WKE_EXPORT jsExecState WKE_CALL wkeGlobalExec(wkeWebView handle) try {
  return ViewOf(handle) ? reinterpret_cast<jsExecState>(handle) : nullptr;
} WKE_FALLBACK(nullptr)

WKE_EXPORT const char16_t* WKE_CALL wkeJSToTempStringW(jsExecState, jsValue value) try {
  std::u16string text;
  int32_t integer;
  if (!ChromiumEngine::Instance().Values().Find(value, text, integer)) text.clear();
  return EngineStrings::Temporary(std::move(text));
} WKE_FALLBACK(u"")

WKE_EXPORT int WKE_CALL wkeJSToInt(jsExecState, jsValue value) try {
  std::u16string text;
  int32_t integer = 0;
  if (!ChromiumEngine::Instance().Values().Find(value, text, integer)) return 0;
  return integer;
} WKE_FALLBACK(0)

WKE_EXPORT const char16_t* WKE_CALL wkeGetStringW(wkeString string) try {
  const char16_t* text = EngineStrings::Get(string);
  return text ? text : u"";
} WKE_FALLBACK(u"")

WKE_EXPORT void WKE_CALL wkeSetStringW(wkeString string, const char16_t* text, size_t length) try {
  EngineStrings::Set(string, text ? std::u16string(text, length) : std::u16string());
} WKE_FALLBACK()
