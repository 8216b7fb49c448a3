// The test controls of the scripted engine (see scripted_control.h).
#include <algorithm>
#include <cstring>

#include "call_log.h"
#include "scripted_control.h"
#include "scripted_view.h"
#include "services/text_codec.h"

using scripted::CallLog;
using scripted::FixtureStore;
using scripted::ScriptedView;
using scripted::ViewRegistry;

namespace {

ScriptedView* Find(wkeWebView view) { return ViewRegistry::Instance().Find(view); }

int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer != nullptr && size > 0) {
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

std::string Text(const char* utf8) { return utf8 != nullptr ? std::string(utf8) : std::string(); }

}  // namespace

extern "C" {

void SCRIPTED_CALL ScriptedReset() {
  FixtureStore::Instance().Reset();
  CallLog::Instance().Clear();
  CallLog::Instance().ResetDirtyQueries();
}

void SCRIPTED_CALL ScriptedSetPage(const char* url, const char* html) {
  scripted::Fixture& page = FixtureStore::Instance().pages[Text(url)];
  page.html = Text(html);
  page.present = true;
}

void SCRIPTED_CALL ScriptedSetLoadFailure(const char* url, int fail) {
  FixtureStore::Instance().pages[Text(url)].fail = fail != 0;
}

void SCRIPTED_CALL ScriptedSetContentSize(const char* url, int width, int height) {
  scripted::Fixture& page = FixtureStore::Instance().pages[Text(url)];
  page.contentWidth = width;
  page.contentHeight = height;
}

void SCRIPTED_CALL ScriptedSetAnswer(const char* function, int answer) {
  FixtureStore::Instance().answers[Text(function)] = answer;
}

void SCRIPTED_CALL ScriptedSetCaretRect(int x, int y, int width, int height) {
  FixtureStore::Instance().caret = wkeRect{x, y, width, height};
}

void SCRIPTED_CALL ScriptedSetCookie(const char* cookie) {
  auto& stored = FixtureStore::Instance().cookie;
  if (cookie == nullptr)
    stored.reset();
  else
    stored = std::string(cookie);
}

int SCRIPTED_CALL ScriptedCallCount() { return static_cast<int>(CallLog::Instance().Entries().size()); }

int SCRIPTED_CALL ScriptedCallEntry(int index, char* buffer, int size) {
  std::vector<std::string> entries = CallLog::Instance().Entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return -1;
  return CopyOut(entries[static_cast<size_t>(index)], buffer, size);
}

void SCRIPTED_CALL ScriptedClearCalls() { CallLog::Instance().Clear(); }
int SCRIPTED_CALL ScriptedDirtyQueryCount() { return CallLog::Instance().DirtyQueries(); }
int SCRIPTED_CALL ScriptedClickCount() { return static_cast<int>(FixtureStore::Instance().clicks.size()); }

int SCRIPTED_CALL ScriptedClickEntry(int index, char* buffer, int size) {
  const auto& clicks = FixtureStore::Instance().clicks;
  if (index < 0 || index >= static_cast<int>(clicks.size())) return -1;
  return CopyOut(clicks[static_cast<size_t>(index)], buffer, size);
}

void SCRIPTED_CALL ScriptedClearClicks() { FixtureStore::Instance().clicks.clear(); }

int SCRIPTED_CALL ScriptedViewCount() { return ViewRegistry::Instance().Count(); }

wkeWebView SCRIPTED_CALL ScriptedLastView() {
  ScriptedView* v = ViewRegistry::Instance().Last();
  return v != nullptr ? v->Handle() : nullptr;
}

int SCRIPTED_CALL ScriptedViewId(wkeWebView view) { return ViewRegistry::Instance().IdOf(view); }

int SCRIPTED_CALL ScriptedIsTransparent(wkeWebView view) {
  ScriptedView* v = Find(view);
  return v != nullptr && v->transparent ? 1 : 0;
}

HWND SCRIPTED_CALL ScriptedHostWindow(wkeWebView view) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->host : nullptr;
}

int SCRIPTED_CALL ScriptedIsDirty(wkeWebView view) {
  ScriptedView* v = Find(view);
  return v != nullptr && v->dirty.load() ? 1 : 0;
}

void SCRIPTED_CALL ScriptedSetPaintSeed(wkeWebView view, uint32_t seed) {
  if (ScriptedView* v = Find(view)) v->paintSeed = seed;
}

uint32_t SCRIPTED_CALL ScriptedPaintSeed(wkeWebView view) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->paintSeed : 0;
}

int SCRIPTED_CALL ScriptedBodyOverflow(wkeWebView view, char* buffer, int size) {
  ScriptedView* v = Find(view);
  return CopyOut(v != nullptr ? v->bodyOverflow : std::string(), buffer, size);
}

void SCRIPTED_CALL ScriptedSetBodyOverflow(wkeWebView view, const char* value) {
  if (ScriptedView* v = Find(view)) v->bodyOverflow = Text(value);
}

int SCRIPTED_CALL ScriptedRunPending(wkeWebView view) {
  ScriptedView* v = Find(view);
  return v != nullptr && v->RunPending() ? 1 : 0;
}

int SCRIPTED_CALL ScriptedSettingsImage(uint8_t* buffer, int size) {
  const auto& image = FixtureStore::Instance().settingsImage;
  int n = std::min(size, static_cast<int>(image.size()));
  if (buffer != nullptr && n > 0) std::memcpy(buffer, image.data(), static_cast<size_t>(n));
  return n;
}

void SCRIPTED_CALL ScriptedRaiseAlert(wkeWebView view, const char* message) {
  if (ScriptedView* v = Find(view)) v->RaiseAlert(Text(message));
}

int SCRIPTED_CALL ScriptedRaiseConfirm(wkeWebView view, const char* message) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaiseConfirm(Text(message)) : -1;
}

int SCRIPTED_CALL ScriptedRaisePrompt(wkeWebView view, const char* message, const char* defaultReply, char* reply,
                                      int size) {
  ScriptedView* v = Find(view);
  if (v == nullptr) return -1;
  std::string replied;
  int answer = v->RaisePrompt(Text(message), Text(defaultReply), &replied);
  CopyOut(replied, reply, size);
  return answer;
}

int SCRIPTED_CALL ScriptedRaiseConsole(wkeWebView view, int source, int type, int level, const char* message,
                                       const char* url, int line) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaiseConsole(source, type, level, Text(message), Text(url), line) : -1;
}

int SCRIPTED_CALL ScriptedRaiseCreateView(wkeWebView view, int navigationType, const char* url, const char* target,
                                          int x, int y, int width, int height, int flags) {
  ScriptedView* v = Find(view);
  if (v == nullptr) return -1;
  wkeStringTag urlString{services::Utf8ToUtf16(Text(url))};
  wkeStringTag targetString{services::Utf8ToUtf16(Text(target))};
  wkeNewViewInfo info{};
  info.navigationType = navigationType;
  info.url = &urlString;
  info.target = &targetString;
  info.x = x;
  info.y = y;
  info.width = width;
  info.height = height;
  uint8_t* bytes[] = {&info.menuBarVisible,     &info.statusBarVisible,  &info.toolBarVisible, &info.locationBarVisible,
                      &info.scrollbarsVisible, &info.resizable,          &info.fullscreen};
  // A set flag is some non-zero byte, not necessarily 1.
  for (int bit = 0; bit < 7; ++bit) *bytes[bit] = (flags >> bit) & 1 ? static_cast<uint8_t>(0x10 + bit) : 0;
  return v->RaiseCreateView(info);
}

int SCRIPTED_CALL ScriptedRaiseNavigation(wkeWebView view, int navigationType, const char* url) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaiseNavigation(navigationType, Text(url)) : -1;
}

int SCRIPTED_CALL ScriptedRaiseTitleChanged(wkeWebView view, const char* title) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaiseTitleChanged(Text(title)) : -1;
}

int SCRIPTED_CALL ScriptedRaiseURLChanged(wkeWebView view, const char* url) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaiseURLChanged(Text(url)) : -1;
}

int SCRIPTED_CALL ScriptedRaiseDocumentReady(wkeWebView view, const char* url, int frameState, int mainFrameState) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaiseDocumentReady(Text(url), frameState, mainFrameState) : -1;
}

int SCRIPTED_CALL ScriptedRaiseLoadingFinish(wkeWebView view, const char* url, int result, const char* reason) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaiseLoadingFinish(Text(url), result, Text(reason)) : -1;
}

int SCRIPTED_CALL ScriptedRaisePaintUpdated(wkeWebView view, int x, int y, int width, int height) {
  ScriptedView* v = Find(view);
  return v != nullptr ? v->RaisePaintUpdated(x, y, width, height) : -1;
}

}  // extern "C"
