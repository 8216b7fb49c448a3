// Scripts and their values, and engine strings.
#include "engine_strings.h"
#include "export_support.h"

using namespace wkechromium;

WKE_EXPORT jsValue WKE_CALL wkeRunJSW(wkeWebView view, const char16_t* script) try {
  return ChromiumEngine::Instance().RunScript(view, services::Utf16ToUtf8(services::Utf16View(script)));
} WKE_FALLBACK(0)

// The 8-bit script is UTF-8 (ASCII in practice).
WKE_EXPORT jsValue WKE_CALL wkeRunJS(wkeWebView view, const char* script) try {
  return ChromiumEngine::Instance().RunScript(view, script ? std::string(script) : std::string());
} WKE_FALLBACK(0)

// Values carry their own text and integer, so any state, 0 included, will do.
WKE_EXPORT jsExecState WKE_CALL wkeGlobalExec(wkeWebView handle) try {
  return ViewOf(handle) ? reinterpret_cast<jsExecState>(handle) : nullptr;
} WKE_FALLBACK(nullptr)

WKE_EXPORT const char16_t* WKE_CALL wkeJSToTempStringW(jsExecState, jsValue value) try {
  return EngineStrings::Temporary(ChromiumEngine::Instance().Values().ValueOf(value).text);
} WKE_FALLBACK(u"")

WKE_EXPORT int WKE_CALL wkeJSToInt(jsExecState, jsValue value) try {
  return ChromiumEngine::Instance().Values().ValueOf(value).integer;
} WKE_FALLBACK(0)

WKE_EXPORT const char16_t* WKE_CALL wkeGetStringW(wkeString string) try {
  const char16_t* text = EngineStrings::Get(string);
  return text ? text : u"";
} WKE_FALLBACK(u"")

WKE_EXPORT void WKE_CALL wkeSetStringW(wkeString string, const char16_t* text, size_t length) try {
  EngineStrings::Set(string, text ? std::u16string(text, length) : std::u16string());
} WKE_FALLBACK()
