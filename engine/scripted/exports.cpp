// The contract functions and the test controls, with C names.
#include <algorithm>
#include <cstring>
#include <optional>
#include <fstream>
#include <sstream>

#include "call_log.h"
#include "script_runner.h"
#include "scripted_control.h"
#include "scripted_view.h"
#include "services/text_codec.h"
#include "win/kernel.h"

using scripted::CallLog;
using scripted::FixtureStore;
using scripted::Notification;
using scripted::PendingLoad;
using scripted::RecordCall;
using scripted::ScriptedView;
using scripted::ViewRegistry;

namespace {

ScriptedView* Find(wkeWebView view) { return ViewRegistry::Instance().Find(view); }

// Answers of boolean functions: the forced answer when a test set one, else the
// engine's own.
bool AnswerOr(const char* function, bool own) {
  std::optional<int> forced = FixtureStore::Instance().Answer(function);
  return forced ? *forced != 0 : own;
}

int IntAnswerOr(const char* function, int own) {
  std::optional<int> forced = FixtureStore::Instance().Answer(function);
  return forced ? *forced : own;
}

// Engine-owned strings answered to the caller live until the next call on the thread.
const char16_t* Temporary(std::u16string text, int slot) {
  thread_local std::u16string buffers[4];
  buffers[slot] = std::move(text);
  return buffers[slot].c_str();
}

void Load(wkeWebView view, const std::string& url, std::optional<std::string> html, int type) {
  ScriptedView* v = Find(view);
  if (v == nullptr) return;
  PendingLoad load;
  load.url = url;
  load.html = std::move(html);
  load.navigationType = type;
  v->RequestLoad(std::move(load));
}

void Register(wkeWebView view, Notification which, void* callback, void* param) {
  ScriptedView* v = Find(view);
  if (v == nullptr) return;
  v->registrations[which] = {callback, param};
}

std::string Text(const char* utf8) { return utf8 != nullptr ? std::string(utf8) : std::string(); }

}  // namespace

extern "C" {

void WKE_CALL wkeInitialize() { RecordCall("wkeInitialize"); }

void WKE_CALL wkeInitializeEx(const void* settings) {
  RecordCall("wkeInitializeEx", settings);
  auto& image = FixtureStore::Instance().settingsImage;
  if (settings == nullptr) {
    image.clear();
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(settings);
  image.assign(bytes, bytes + kWkeSettingsImageSize);
}

wkeWebView WKE_CALL wkeCreateWebView() {
  RecordCall("wkeCreateWebView");
  if (FixtureStore::Instance().Answer("wkeCreateWebView").value_or(1) == 0) return nullptr;
  return ViewRegistry::Instance().Create()->Handle();
}

void WKE_CALL wkeDestroyWebView(wkeWebView view) {
  RecordCall("wkeDestroyWebView", view);
  ViewRegistry::Instance().Destroy(view);
}

void WKE_CALL wkeSetHostWindow(wkeWebView view, HWND window) {
  RecordCall("wkeSetHostWindow", view, window);
  if (ScriptedView* v = Find(view)) v->host = window;
}

void WKE_CALL wkeSetTransparent(wkeWebView view, bool transparent) {
  RecordCall("wkeSetTransparent", view, transparent);
  if (ScriptedView* v = Find(view)) v->transparent = transparent;
}

void WKE_CALL wkeResize(wkeWebView view, int width, int height) {
  RecordCall("wkeResize", view, width, height);
  if (ScriptedView* v = Find(view)) v->Resize(width, height);
}

void WKE_CALL wkeSetDirty(wkeWebView view, bool dirty) {
  RecordCall("wkeSetDirty", view, dirty);
  if (ScriptedView* v = Find(view)) v->dirty.store(dirty);
}

bool WKE_CALL wkeIsDirty(wkeWebView view) {
  CallLog::Instance().CountDirtyQuery();
  ScriptedView* v = Find(view);
  return v != nullptr && v->dirty.load();
}

void WKE_CALL wkePaint2(wkeWebView view, void* bits, int pitch) {
  RecordCall("wkePaint2", view, bits, pitch);
  if (ScriptedView* v = Find(view)) v->Paint(bits, pitch);
}

bool WKE_CALL wkeFireMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags) {
  RecordCall("wkeFireMouseEvent", view, message, x, y, flags);
  return AnswerOr("wkeFireMouseEvent", Find(view) != nullptr);
}

bool WKE_CALL wkeFireContextMenuEvent(wkeWebView view, int x, int y, unsigned flags) {
  RecordCall("wkeFireContextMenuEvent", view, x, y, flags);
  return AnswerOr("wkeFireContextMenuEvent", Find(view) != nullptr);
}

bool WKE_CALL wkeFireMouseWheelEvent(wkeWebView view, int x, int y, int delta, unsigned flags) {
  RecordCall("wkeFireMouseWheelEvent", view, x, y, delta, flags);
  return AnswerOr("wkeFireMouseWheelEvent", Find(view) != nullptr);
}

bool WKE_CALL wkeFireKeyDownEvent(wkeWebView view, unsigned code, unsigned flags, bool systemKey) {
  RecordCall("wkeFireKeyDownEvent", view, code, flags, systemKey);
  return AnswerOr("wkeFireKeyDownEvent", Find(view) != nullptr);
}

bool WKE_CALL wkeFireKeyUpEvent(wkeWebView view, unsigned code, unsigned flags, bool systemKey) {
  RecordCall("wkeFireKeyUpEvent", view, code, flags, systemKey);
  return AnswerOr("wkeFireKeyUpEvent", Find(view) != nullptr);
}

bool WKE_CALL wkeFireKeyPressEvent(wkeWebView view, unsigned code, unsigned flags, bool systemKey) {
  RecordCall("wkeFireKeyPressEvent", view, code, flags, systemKey);
  return AnswerOr("wkeFireKeyPressEvent", Find(view) != nullptr);
}

void WKE_CALL wkeSetFocus(wkeWebView view) { RecordCall("wkeSetFocus", view); }
void WKE_CALL wkeKillFocus(wkeWebView view) { RecordCall("wkeKillFocus", view); }

wkeRect WKE_CALL wkeGetCaretRect(wkeWebView view) {
  RecordCall("wkeGetCaretRect", view);
  return Find(view) != nullptr ? FixtureStore::Instance().caret : wkeRect{0, 0, 0, 0};
}

void WKE_CALL wkeLoadURLW(wkeWebView view, const char16_t* url) {
  RecordCall("wkeLoadURLW", view, url);
  Load(view, services::Utf16ToUtf8(services::Utf16View(url)), std::nullopt, WKE_NAVIGATION_TYPE_OTHER);
}

void WKE_CALL wkePostURLW(wkeWebView view, const char16_t* url, const char* body, int length) {
  CallLog::Instance().Append("wkePostURLW(" + scripted::FormatArgument(view) + "," + scripted::FormatArgument(url) +
                             "," + scripted::FormatBody(body, length) + "," + std::to_string(length) + ")");
  Load(view, services::Utf16ToUtf8(services::Utf16View(url)), std::nullopt, WKE_NAVIGATION_TYPE_FORMSUBMITTE);
}

void WKE_CALL wkeLoadHTMLW(wkeWebView view, const char16_t* html) {
  RecordCall("wkeLoadHTMLW", view, html);
  Load(view, "about:blank", services::Utf16ToUtf8(services::Utf16View(html)), WKE_NAVIGATION_TYPE_OTHER);
}

void WKE_CALL wkeLoadFileW(wkeWebView view, const char16_t* path) {
  RecordCall("wkeLoadFileW", view, path);
  std::string file = services::Utf16ToUtf8(services::Utf16View(path));
  std::string url = "file://" + file;
  std::optional<std::string> html;
  if (FixtureStore::Instance().Page(url) == nullptr) {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream content;
      content << in.rdbuf();
      html = content.str();
    }
  }
  Load(view, url, std::move(html), WKE_NAVIGATION_TYPE_OTHER);
}

void WKE_CALL wkeLoadW(wkeWebView view, const char16_t* text) {
  RecordCall("wkeLoadW", view, text);
  std::string content = services::Utf16ToUtf8(services::Utf16View(text));
  // A URL is loaded as one; anything else is HTML.
  if (content.find("://") != std::string::npos && content.find('<') == std::string::npos)
    Load(view, content, std::nullopt, WKE_NAVIGATION_TYPE_OTHER);
  else
    Load(view, "about:blank", content, WKE_NAVIGATION_TYPE_OTHER);
}

void WKE_CALL wkeSetUserAgentW(wkeWebView view, const char16_t* userAgent) {
  RecordCall("wkeSetUserAgentW", view, userAgent);
  if (ScriptedView* v = Find(view)) v->userAgent = services::Utf16ToUtf8(services::Utf16View(userAgent));
}

#define SCRIPTED_STATE_QUERY(name, field)                              \
  bool WKE_CALL name(wkeWebView view) {                                \
    RecordCall(#name, view);                                           \
    ScriptedView* v = Find(view);                                      \
    return AnswerOr(#name, v != nullptr && v->state.field);            \
  }
SCRIPTED_STATE_QUERY(wkeIsLoading, loading)
SCRIPTED_STATE_QUERY(wkeIsLoadingSucceeded, succeeded)
SCRIPTED_STATE_QUERY(wkeIsLoadingFailed, failed)
SCRIPTED_STATE_QUERY(wkeIsLoadingCompleted, completed)
SCRIPTED_STATE_QUERY(wkeIsDocumentReady, documentReady)
#undef SCRIPTED_STATE_QUERY

void WKE_CALL wkeStopLoading(wkeWebView view) {
  RecordCall("wkeStopLoading", view);
  if (ScriptedView* v = Find(view)) v->CancelPending();
}

void WKE_CALL wkeReload(wkeWebView view) {
  RecordCall("wkeReload", view);
  ScriptedView* v = Find(view);
  if (v == nullptr) return;
  PendingLoad load;
  load.url = v->document.url;
  load.navigationType = WKE_NAVIGATION_TYPE_RELOAD;
  load.keepHistory = true;
  v->RequestLoad(std::move(load));
}

const char16_t* WKE_CALL wkeGetTitleW(wkeWebView view) {
  RecordCall("wkeGetTitleW", view);
  ScriptedView* v = Find(view);
  // A document without a title element answers no string at all.
  if (v == nullptr || !v->document.hasTitle) return nullptr;
  return Temporary(services::Utf8ToUtf16(v->document.title), 0);
}

#define SCRIPTED_INT_QUERY(name, expression)            \
  int WKE_CALL name(wkeWebView view) {                  \
    RecordCall(#name, view);                            \
    ScriptedView* v = Find(view);                       \
    return IntAnswerOr(#name, v != nullptr ? (expression) : 0); \
  }
SCRIPTED_INT_QUERY(wkeGetWidth, v->width)
SCRIPTED_INT_QUERY(wkeGetHeight, v->height)
SCRIPTED_INT_QUERY(wkeGetContentWidth, v->ContentWidth())
SCRIPTED_INT_QUERY(wkeGetContentHeight, v->ContentHeight())
#undef SCRIPTED_INT_QUERY

bool WKE_CALL wkeCanGoBack(wkeWebView view) {
  RecordCall("wkeCanGoBack", view);
  ScriptedView* v = Find(view);
  return AnswerOr("wkeCanGoBack", v != nullptr && v->historyIndex > 0);
}

bool WKE_CALL wkeGoBack(wkeWebView view) {
  RecordCall("wkeGoBack", view);
  ScriptedView* v = Find(view);
  if (v == nullptr || v->historyIndex <= 0) return AnswerOr("wkeGoBack", false);
  PendingLoad load;
  load.url = v->history[static_cast<size_t>(v->historyIndex - 1)];
  load.navigationType = WKE_NAVIGATION_TYPE_BACKFORWARD;
  load.historyMove = -1;
  v->RequestLoad(std::move(load));
  return AnswerOr("wkeGoBack", true);
}

bool WKE_CALL wkeCanGoForward(wkeWebView view) {
  RecordCall("wkeCanGoForward", view);
  ScriptedView* v = Find(view);
  return AnswerOr("wkeCanGoForward",
                  v != nullptr && v->historyIndex + 1 < static_cast<int>(v->history.size()));
}

bool WKE_CALL wkeGoForward(wkeWebView view) {
  RecordCall("wkeGoForward", view);
  ScriptedView* v = Find(view);
  if (v == nullptr || v->historyIndex + 1 >= static_cast<int>(v->history.size())) return AnswerOr("wkeGoForward", false);
  PendingLoad load;
  load.url = v->history[static_cast<size_t>(v->historyIndex + 1)];
  load.navigationType = WKE_NAVIGATION_TYPE_BACKFORWARD;
  load.historyMove = 1;
  v->RequestLoad(std::move(load));
  return AnswerOr("wkeGoForward", true);
}

void WKE_CALL wkeEditorSelectAll(wkeWebView view) { RecordCall("wkeEditorSelectAll", view); }
void WKE_CALL wkeEditorCopy(wkeWebView view) { RecordCall("wkeEditorCopy", view); }
void WKE_CALL wkeEditorCut(wkeWebView view) { RecordCall("wkeEditorCut", view); }
void WKE_CALL wkeEditorPaste(wkeWebView view) { RecordCall("wkeEditorPaste", view); }
void WKE_CALL wkeEditorDelete(wkeWebView view) { RecordCall("wkeEditorDelete", view); }

const char16_t* WKE_CALL wkeGetCookieW(wkeWebView view) {
  RecordCall("wkeGetCookieW", view);
  const auto& cookie = FixtureStore::Instance().cookie;
  if (Find(view) == nullptr || !cookie) return nullptr;
  return Temporary(services::Utf8ToUtf16(*cookie), 1);
}

void WKE_CALL wkeSetCookieEnabled(wkeWebView view, bool enabled) {
  RecordCall("wkeSetCookieEnabled", view, enabled);
  if (ScriptedView* v = Find(view)) v->cookieEnabled = enabled;
}

bool WKE_CALL wkeIsCookieEnabled(wkeWebView view) {
  RecordCall("wkeIsCookieEnabled", view);
  ScriptedView* v = Find(view);
  return AnswerOr("wkeIsCookieEnabled", v != nullptr && v->cookieEnabled);
}

void WKE_CALL wkeSetMediaVolume(wkeWebView view, float volume) {
  RecordCall("wkeSetMediaVolume", view, volume);
  if (ScriptedView* v = Find(view)) v->mediaVolume = volume;
}

float WKE_CALL wkeMediaVolume(wkeWebView view) {
  RecordCall("wkeMediaVolume", view);
  ScriptedView* v = Find(view);
  return v != nullptr ? v->mediaVolume : 0.0f;
}

void WKE_CALL wkeSetZoomFactor(wkeWebView view, float factor) {
  RecordCall("wkeSetZoomFactor", view, factor);
  if (ScriptedView* v = Find(view)) v->zoomFactor = factor;
}

float WKE_CALL wkeGetZoomFactor(wkeWebView view) {
  RecordCall("wkeGetZoomFactor", view);
  ScriptedView* v = Find(view);
  return v != nullptr ? v->zoomFactor : 0.0f;
}

void WKE_CALL wkeSetEditable(wkeWebView view, bool editable) {
  RecordCall("wkeSetEditable", view, editable);
  if (ScriptedView* v = Find(view)) v->editable = editable;
}

jsValue WKE_CALL wkeRunJSW(wkeWebView view, const char16_t* script) {
  RecordCall("wkeRunJSW", view, script);
  return scripted::StoreValue(scripted::RunScript(Find(view), services::Utf16ToUtf8(services::Utf16View(script))));
}

jsValue WKE_CALL wkeRunJS(wkeWebView view, const char* script) {
  RecordCall("wkeRunJS", view, script);
  return scripted::StoreValue(scripted::RunScript(Find(view), Text(script)));
}

jsExecState WKE_CALL wkeGlobalExec(wkeWebView view) {
  RecordCall("wkeGlobalExec", view);
  // The execution state of a view is its handle; conversions ignore it.
  return reinterpret_cast<jsExecState>(Find(view));
}

const char16_t* WKE_CALL wkeJSToTempStringW(jsExecState state, jsValue value) {
  RecordCall("wkeJSToTempStringW", state, static_cast<int>(value));
  return Temporary(services::Utf8ToUtf16(scripted::LookupValue(value).Text()), 2);
}

int WKE_CALL wkeJSToInt(jsExecState state, jsValue value) {
  RecordCall("wkeJSToInt", state, static_cast<int>(value));
  return scripted::LookupValue(value).Int();
}

#define SCRIPTED_REGISTRATION(name, type, kind)                                  \
  void WKE_CALL name(wkeWebView view, type callback, void* param) {             \
    RecordCall(#name, view, reinterpret_cast<void*>(callback), param);          \
    Register(view, Notification::kind, reinterpret_cast<void*>(callback), param); \
  }
WKE_NOTIFICATION_REGISTRATIONS(SCRIPTED_REGISTRATION)
#undef SCRIPTED_REGISTRATION

const char16_t* WKE_CALL wkeGetStringW(wkeString string) {
  RecordCall("wkeGetStringW", reinterpret_cast<void*>(string));
  return string != nullptr ? string->text.c_str() : nullptr;
}

void WKE_CALL wkeSetStringW(wkeString string, const char16_t* text, size_t length) {
  RecordCall("wkeSetStringW", reinterpret_cast<void*>(string), text, static_cast<int>(length));
  if (string == nullptr) return;
  string->text = text != nullptr ? std::u16string(text, length) : std::u16string();
}

}  // extern "C"
