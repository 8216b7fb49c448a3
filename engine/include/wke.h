// The browser-engine contract. An engine module ("wke.dll", one of engine/*) exports
// these functions with C names. Every function uses the caller-cleans convention;
// arguments are 32 bits wide (script values 64); a boolean answer counts by its low
// byte only; strings are NUL-terminated UTF-16LE, except wkeRunJS's 8-bit text.
// Returned string addresses point to engine-owned text, valid until the next call
// into the engine on that thread.
#pragma once

#include <cstdint>

#include "win/types.h"

#define WKE_CALL __attribute__((cdecl))

struct wkeWebViewTag;
struct wkeStringTag;
struct jsExecStateTag;
using wkeWebView = wkeWebViewTag*;
using wkeString = wkeStringTag*;
using jsExecState = jsExecStateTag*;
using jsValue = int64_t;

struct wkeRect {
  int x;
  int y;
  int w;
  int h;
};

// Size of the settings image that wkeInitializeEx reads.
constexpr int kWkeSettingsImageSize = 1236;

// Records passed by pointer to callbacks (layouts are fixed byte for byte).
#pragma pack(push, 1)
struct wkeConsoleMessage {
  int32_t source;
  int32_t type;
  int32_t level;
  wkeString message;
  wkeString url;
  uint32_t lineNumber;
};
static_assert(sizeof(wkeConsoleMessage) == 24);

struct wkeNewViewInfo {
  int32_t navigationType;
  wkeString url;
  wkeString target;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  uint8_t menuBarVisible;
  uint8_t statusBarVisible;
  uint8_t toolBarVisible;
  uint8_t locationBarVisible;
  uint8_t scrollbarsVisible;
  uint8_t resizable;
  uint8_t fullscreen;
};
static_assert(sizeof(wkeNewViewInfo) == 35);

struct wkeDocumentReadyInfo {
  wkeString url;
  jsExecState frameJSState;
  jsExecState mainFrameJSState;
};
static_assert(sizeof(wkeDocumentReadyInfo) == 12);
#pragma pack(pop)

// Navigation types
constexpr int WKE_NAVIGATION_TYPE_LINKCLICK = 0;
constexpr int WKE_NAVIGATION_TYPE_FORMSUBMITTE = 1;
constexpr int WKE_NAVIGATION_TYPE_BACKFORWARD = 2;
constexpr int WKE_NAVIGATION_TYPE_RELOAD = 3;
constexpr int WKE_NAVIGATION_TYPE_FORMRESUBMITT = 4;
constexpr int WKE_NAVIGATION_TYPE_OTHER = 5;

// Loading results
constexpr int WKE_LOADING_SUCCEEDED = 0;
constexpr int WKE_LOADING_FAILED = 1;
constexpr int WKE_LOADING_CANCELED = 2;

// Callback shapes: the engine calls them caller-cleans, view and parameter first.
using wkeTitleChangedCallback = void(WKE_CALL*)(wkeWebView view, void* param, wkeString title);
using wkeURLChangedCallback = void(WKE_CALL*)(wkeWebView view, void* param, wkeString url);
using wkePaintUpdatedCallback = void(WKE_CALL*)(wkeWebView view, void* param, HDC dc, int x, int y, int width,
                                                int height);
using wkeAlertBoxCallback = void(WKE_CALL*)(wkeWebView view, void* param, wkeString message);
using wkeConfirmBoxCallback = bool(WKE_CALL*)(wkeWebView view, void* param, wkeString message);
using wkePromptBoxCallback = bool(WKE_CALL*)(wkeWebView view, void* param, wkeString message,
                                             wkeString defaultResult, wkeString result);
using wkeConsoleMessageCallback = void(WKE_CALL*)(wkeWebView view, void* param, const wkeConsoleMessage* message);
using wkeNavigationCallback = bool(WKE_CALL*)(wkeWebView view, void* param, int navigationType, wkeString url);
using wkeCreateViewCallback = wkeWebView(WKE_CALL*)(wkeWebView view, void* param, const wkeNewViewInfo* info);
using wkeDocumentReadyCallback = void(WKE_CALL*)(wkeWebView view, void* param, const wkeDocumentReadyInfo* info);
using wkeLoadingFinishCallback = void(WKE_CALL*)(wkeWebView view, void* param, wkeString url, int result,
                                                 wkeString failedReason);

// The whole contract as one list: X(result, name, parameters). Engine modules define
// every entry; the browser binds each by name and answers 0, false or empty for an
// entry the module lacks.
#define WKE_FUNCTIONS(X)                                                                      \
  X(void, wkeInitialize, ())                                                                  \
  X(void, wkeInitializeEx, (const void* settings))                                            \
  X(wkeWebView, wkeCreateWebView, ())                                                         \
  X(void, wkeDestroyWebView, (wkeWebView view))                                               \
  X(void, wkeSetHostWindow, (wkeWebView view, HWND window))                                   \
  X(void, wkeSetTransparent, (wkeWebView view, bool transparent))                             \
  X(void, wkeOnPaintUpdated, (wkeWebView view, wkePaintUpdatedCallback callback, void* param)) \
  X(void, wkeResize, (wkeWebView view, int width, int height))                                \
  X(void, wkeSetDirty, (wkeWebView view, bool dirty))                                         \
  X(bool, wkeIsDirty, (wkeWebView view))                                                      \
  X(void, wkePaint2, (wkeWebView view, void* bits, int pitch))                                \
  X(bool, wkeFireMouseEvent, (wkeWebView view, unsigned message, int x, int y, unsigned flags)) \
  X(bool, wkeFireContextMenuEvent, (wkeWebView view, int x, int y, unsigned flags))           \
  X(bool, wkeFireMouseWheelEvent, (wkeWebView view, int x, int y, int delta, unsigned flags)) \
  X(bool, wkeFireKeyDownEvent, (wkeWebView view, unsigned code, unsigned flags, bool systemKey)) \
  X(bool, wkeFireKeyUpEvent, (wkeWebView view, unsigned code, unsigned flags, bool systemKey)) \
  X(bool, wkeFireKeyPressEvent, (wkeWebView view, unsigned code, unsigned flags, bool systemKey)) \
  X(void, wkeSetFocus, (wkeWebView view))                                                     \
  X(void, wkeKillFocus, (wkeWebView view))                                                    \
  X(wkeRect, wkeGetCaretRect, (wkeWebView view))                                              \
  X(void, wkeLoadURLW, (wkeWebView view, const char16_t* url))                                \
  X(void, wkePostURLW, (wkeWebView view, const char16_t* url, const char* body, int length))  \
  X(void, wkeLoadHTMLW, (wkeWebView view, const char16_t* html))                              \
  X(void, wkeLoadFileW, (wkeWebView view, const char16_t* path))                              \
  X(void, wkeLoadW, (wkeWebView view, const char16_t* text))                                  \
  X(void, wkeSetUserAgentW, (wkeWebView view, const char16_t* userAgent))                     \
  X(bool, wkeIsLoading, (wkeWebView view))                                                    \
  X(bool, wkeIsLoadingSucceeded, (wkeWebView view))                                           \
  X(bool, wkeIsLoadingFailed, (wkeWebView view))                                              \
  X(bool, wkeIsLoadingCompleted, (wkeWebView view))                                           \
  X(bool, wkeIsDocumentReady, (wkeWebView view))                                              \
  X(void, wkeStopLoading, (wkeWebView view))                                                  \
  X(void, wkeReload, (wkeWebView view))                                                       \
  X(const char16_t*, wkeGetTitleW, (wkeWebView view))                                         \
  X(int, wkeGetWidth, (wkeWebView view))                                                      \
  X(int, wkeGetHeight, (wkeWebView view))                                                     \
  X(int, wkeGetContentWidth, (wkeWebView view))                                               \
  X(int, wkeGetContentHeight, (wkeWebView view))                                              \
  X(bool, wkeCanGoBack, (wkeWebView view))                                                    \
  X(bool, wkeGoBack, (wkeWebView view))                                                       \
  X(bool, wkeCanGoForward, (wkeWebView view))                                                 \
  X(bool, wkeGoForward, (wkeWebView view))                                                    \
  X(void, wkeEditorSelectAll, (wkeWebView view))                                              \
  X(void, wkeEditorCopy, (wkeWebView view))                                                   \
  X(void, wkeEditorCut, (wkeWebView view))                                                    \
  X(void, wkeEditorPaste, (wkeWebView view))                                                  \
  X(void, wkeEditorDelete, (wkeWebView view))                                                 \
  X(const char16_t*, wkeGetCookieW, (wkeWebView view))                                        \
  X(void, wkeSetCookieEnabled, (wkeWebView view, bool enabled))                               \
  X(bool, wkeIsCookieEnabled, (wkeWebView view))                                              \
  X(void, wkeSetMediaVolume, (wkeWebView view, float volume))                                 \
  X(float, wkeMediaVolume, (wkeWebView view))                                                 \
  X(void, wkeSetZoomFactor, (wkeWebView view, float factor))                                  \
  X(float, wkeGetZoomFactor, (wkeWebView view))                                               \
  X(void, wkeSetEditable, (wkeWebView view, bool editable))                                   \
  X(jsValue, wkeRunJSW, (wkeWebView view, const char16_t* script))                            \
  X(jsValue, wkeRunJS, (wkeWebView view, const char* script))                                 \
  X(jsExecState, wkeGlobalExec, (wkeWebView view))                                            \
  X(const char16_t*, wkeJSToTempStringW, (jsExecState state, jsValue value))                  \
  X(int, wkeJSToInt, (jsExecState state, jsValue value))                                      \
  X(void, wkeOnTitleChanged, (wkeWebView view, wkeTitleChangedCallback callback, void* param)) \
  X(void, wkeOnURLChanged, (wkeWebView view, wkeURLChangedCallback callback, void* param))    \
  X(void, wkeOnAlertBox, (wkeWebView view, wkeAlertBoxCallback callback, void* param))        \
  X(void, wkeOnConfirmBox, (wkeWebView view, wkeConfirmBoxCallback callback, void* param))    \
  X(void, wkeOnPromptBox, (wkeWebView view, wkePromptBoxCallback callback, void* param))      \
  X(void, wkeOnConsoleMessage, (wkeWebView view, wkeConsoleMessageCallback callback, void* param)) \
  X(void, wkeOnNavigation, (wkeWebView view, wkeNavigationCallback callback, void* param))    \
  X(void, wkeOnCreateView, (wkeWebView view, wkeCreateViewCallback callback, void* param))    \
  X(void, wkeOnDocumentReady, (wkeWebView view, wkeDocumentReadyCallback callback, void* param)) \
  X(void, wkeOnLoadingFinish, (wkeWebView view, wkeLoadingFinishCallback callback, void* param)) \
  X(const char16_t*, wkeGetStringW, (wkeString string))                                       \
  X(void, wkeSetStringW, (wkeString string, const char16_t* text, size_t length))

extern "C" {
#define WKE_DECLARE(result, name, parameters) result WKE_CALL name parameters;
WKE_FUNCTIONS(WKE_DECLARE)
#undef WKE_DECLARE
}
