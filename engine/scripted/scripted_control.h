// Test controls of the scripted engine (libwke_scripted.so). Besides the engine
// contract, the module exports these C functions. Tests reach them at run time:
// choose the engine with platform::SetEngineModule("scripted"), then
// ScriptedControl binds every control through platform::LoadEngineModule() and
// GetProcAddress, like the browser binds the contract.
//
// Behaviour of the engine that tests rely on:
// - Texts given to and taken from the controls are UTF-8.
// - Fixture pages map an exact URL to HTML. Loading a URL without a fixture, or one
//   marked failing, ends in a failed load (an empty document at that URL).
// - Loads, and every notification they raise, run on the thread that owns the view,
//   on its next message dispatch: the view owns a hidden window to which the engine
//   posts kNotifyMessage. A later load replaces one that has not run yet. The
//   navigation notification comes first; a false answer cancels the load.
// - After a load: URL changed, title changed, document ready, one alert per
//   alert('...') in the page's inline scripts, loading finished, then the view is
//   dirty and, in transparent mode, paint updated with the engine's memory DC.
// - The Raise* controls call the registered notification at once on the calling
//   thread and answer what it answered (-1 when nothing is registered).
// - A dispatched click on an anchor is recorded; when the anchor's outer HTML holds
//   "<em>下一页<" its href is loaded (navigation type 0). Other anchors are not followed.
// - wkePaint2 writes ScriptedPatternPixel for every pixel of the view's size.
// - The call log holds one entry per contract call, in call order, formatted as
//   name(arguments): views as v<id> (v0 for none), strings in double quotes (UTF-8),
//   null pointers as null, other pointers and windows as 0x<hex>, numbers in decimal,
//   booleans as 0 or 1. wkeIsDirty, which the repaint thread polls, is only counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wke.h"

#define SCRIPTED_CALL __attribute__((cdecl))

// Message posted to a view's hidden window to run its pending work.
constexpr UINT kScriptedNotifyMessage = 0x0400 + 0x77;

// The pattern wkePaint2 writes: 0xAARRGGBB with alpha 255, red from x and the view's
// paint seed, green from y, blue from both.
inline uint32_t ScriptedPatternPixel(int x, int y, uint32_t seed) {
  uint32_t red = static_cast<uint32_t>(x + static_cast<int>(seed)) & 0xFF;
  uint32_t green = static_cast<uint32_t>(y) & 0xFF;
  uint32_t blue = static_cast<uint32_t>(x ^ y) & 0xFF;
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

// X(result, name, parameters)
#define SCRIPTED_CONTROLS(X)                                                                        \
  /* Forgets pages, answers, logs, clicks and settings; views stay. */                             \
  X(void, ScriptedReset, ())                                                                        \
  X(void, ScriptedSetPage, (const char* url, const char* html))                                    \
  X(void, ScriptedSetLoadFailure, (const char* url, int fail))                                     \
  /* Content size reported while the page is shown; -1 by -1 means the view's size. */             \
  X(void, ScriptedSetContentSize, (const char* url, int width, int height))                        \
  /* Forces the answer of a contract function that answers a boolean, an integer or a view */      \
  /* (wkeCreateWebView answering 0 makes view creation fail). */                                   \
  X(void, ScriptedSetAnswer, (const char* function, int answer))                                   \
  X(void, ScriptedSetCaretRect, (int x, int y, int width, int height))                             \
  /* Cookie text answered by wkeGetCookieW; null makes it answer a null address. */                \
  X(void, ScriptedSetCookie, (const char* cookie))                                                 \
  X(int, ScriptedCallCount, ())                                                                     \
  /* Copies entry index as NUL-terminated UTF-8; answers its whole length, -1 if none. */         \
  X(int, ScriptedCallEntry, (int index, char* buffer, int size))                                   \
  X(void, ScriptedClearCalls, ())                                                                   \
  X(int, ScriptedDirtyQueryCount, ())                                                               \
  /* Clicks as "pageUrl|index|title|href". */                                                      \
  X(int, ScriptedClickCount, ())                                                                    \
  X(int, ScriptedClickEntry, (int index, char* buffer, int size))                                  \
  X(void, ScriptedClearClicks, ())                                                                  \
  X(int, ScriptedViewCount, ())                                                                     \
  X(wkeWebView, ScriptedLastView, ())                                                              \
  /* The id the call log shows for view (v<id>); 0 for an unknown view. */                         \
  X(int, ScriptedViewId, (wkeWebView view))                                                        \
  X(int, ScriptedIsTransparent, (wkeWebView view))                                                 \
  X(HWND, ScriptedHostWindow, (wkeWebView view))                                                   \
  X(int, ScriptedIsDirty, (wkeWebView view))                                                       \
  X(void, ScriptedSetPaintSeed, (wkeWebView view, uint32_t seed))                                  \
  X(uint32_t, ScriptedPaintSeed, (wkeWebView view))                                                \
  /* The body's overflow style as the page scripts left it. */                                     \
  X(int, ScriptedBodyOverflow, (wkeWebView view, char* buffer, int size))                          \
  X(void, ScriptedSetBodyOverflow, (wkeWebView view, const char* value))                           \
  /* Runs the view's pending load now, on the calling thread; answers 1 if there was one. */       \
  X(int, ScriptedRunPending, (wkeWebView view))                                                    \
  /* The settings image last given to wkeInitializeEx; answers the bytes copied. */                \
  X(int, ScriptedSettingsImage, (uint8_t* buffer, int size))                                       \
  X(void, ScriptedRaiseAlert, (wkeWebView view, const char* message))                              \
  X(int, ScriptedRaiseConfirm, (wkeWebView view, const char* message))                             \
  /* The reply the handler stored goes to reply (UTF-8). */                                        \
  X(int, ScriptedRaisePrompt, (wkeWebView view, const char* message, const char* defaultReply,     \
                               char* reply, int size))                                             \
  X(int, ScriptedRaiseConsole, (wkeWebView view, int source, int type, int level,                  \
                                const char* message, const char* url, int line))                   \
  /* Window feature flags: bit 0 menu bar ... bit 6 full screen, one byte each. */                 \
  X(int, ScriptedRaiseCreateView, (wkeWebView view, int navigationType, const char* url,           \
                                   const char* target, int x, int y, int width, int height,        \
                                   int flags))                                                     \
  X(int, ScriptedRaiseNavigation, (wkeWebView view, int navigationType, const char* url))          \
  X(int, ScriptedRaiseTitleChanged, (wkeWebView view, const char* title))                          \
  X(int, ScriptedRaiseURLChanged, (wkeWebView view, const char* url))                              \
  X(int, ScriptedRaiseDocumentReady, (wkeWebView view, const char* url, int frameState,            \
                                      int mainFrameState))                                         \
  X(int, ScriptedRaiseLoadingFinish, (wkeWebView view, const char* url, int result,                \
                                      const char* reason))                                         \
  /* Paints and calls the paint-updated notification with the engine's memory DC. */              \
  X(int, ScriptedRaisePaintUpdated, (wkeWebView view, int x, int y, int width, int height))

extern "C" {
#define SCRIPTED_DECLARE(result, name, parameters) result SCRIPTED_CALL name parameters;
SCRIPTED_CONTROLS(SCRIPTED_DECLARE)
#undef SCRIPTED_DECLARE
}

// The controls bound at run time from the module that "wke.dll" maps to. Loaded()
// is false when the module is missing; the pointers are then null.
struct ScriptedControl {
#define SCRIPTED_POINTER(result, name, parameters) result(SCRIPTED_CALL* name) parameters = nullptr;
  SCRIPTED_CONTROLS(SCRIPTED_POINTER)
#undef SCRIPTED_POINTER

  bool Bind();  // defined inline below; needs the platform's kernel functions
  bool Loaded() const { return ScriptedReset != nullptr; }

  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    int count = ScriptedCallCount();
    for (int i = 0; i < count; ++i) calls.push_back(Entry(ScriptedCallEntry, i));
    return calls;
  }
  std::vector<std::string> Clicks() const {
    std::vector<std::string> clicks;
    int count = ScriptedClickCount();
    for (int i = 0; i < count; ++i) clicks.push_back(Entry(ScriptedClickEntry, i));
    return clicks;
  }

 private:
  using EntryReader = int(SCRIPTED_CALL*)(int, char*, int);
  static std::string Entry(EntryReader read, int index) {
    int length = read(index, nullptr, 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    read(index, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
  }
};

#include "platform/modules.h"
#include "win/kernel.h"

inline bool ScriptedControl::Bind() {
  HMODULE module = platform::LoadEngineModule();
  if (module == nullptr) return false;
#define SCRIPTED_BIND(result, name, parameters) \
  name = reinterpret_cast<result(SCRIPTED_CALL*) parameters>(GetProcAddress(module, #name));
  SCRIPTED_CONTROLS(SCRIPTED_BIND)
#undef SCRIPTED_BIND
  return Loaded();
}
