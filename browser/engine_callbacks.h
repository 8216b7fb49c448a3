// Engine notifications turned into handler calls. The engine calls a small x86 thunk
// per notification (caller-cleans); the thunk pushes the engine's arguments again and
// calls a stdcall adapter, which converts engine strings to program text (GBK) and
// records to plain numbers, then calls the handler whose address travelled as the
// registration's user parameter.
//
// Handlers are plain C++ functions (the default, caller-cleans convention). Texts they
// receive are NUL-terminated GBK, valid for the duration of the call.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wke.h"

using TitleChangedHandler = void (*)(const char* title);
using URLChangedHandler = void (*)(const char* url);
using AlertBoxHandler = void (*)(const char* message);
using ConfirmBoxHandler = bool (*)(const char* message);
// Answers the reply text; the engine is told that a reply was given.
using PromptBoxHandler = std::string (*)(const char* message, const char* defaultReply);
using ConsoleMessageHandler = void (*)(int32_t source, int32_t type, int32_t level, const char* message,
                                       const char* url, int32_t line);
using NavigationHandler = bool (*)(int32_t navigationType, const char* url);
// flags: menu bar bit 0, status bar 1, tool bar 2, location bar 3, scroll bars 4,
// resizable 5, full screen 6.
using CreateViewHandler = wkeWebView (*)(int32_t navigationType, const char* url, const char* target, int32_t x,
                                         int32_t y, int32_t width, int32_t height, int32_t flags);
using DocumentReadyHandler = void (*)(const char* url, int32_t frameState, int32_t mainFrameState);
using LoadingFinishHandler = void (*)(const char* url, int32_t result, const char* failedReason);

// The engine notifications, one row each, in the thunk table's fixed order: the
// notification, the number of 32-bit arguments the engine passes with it, the stdcall
// adapter its thunk calls, the engine function that registers it and the callback type
// that function takes. The table's indices and each entry's row are made from it.
#define ENGINE_NOTIFICATIONS(X)                                                        \
  X(TitleChanged, 3, TitleChangedAdapter, wkeOnTitleChanged, wkeTitleChangedCallback)   \
  X(URLChanged, 3, URLChangedAdapter, wkeOnURLChanged, wkeURLChangedCallback)           \
  X(PaintUpdated, 7, LayeredPaintUpdated, wkeOnPaintUpdated, wkePaintUpdatedCallback)   \
  X(AlertBox, 3, AlertBoxAdapter, wkeOnAlertBox, wkeAlertBoxCallback)                   \
  X(ConfirmBox, 3, ConfirmBoxAdapter, wkeOnConfirmBox, wkeConfirmBoxCallback)           \
  X(PromptBox, 5, PromptBoxAdapter, wkeOnPromptBox, wkePromptBoxCallback)               \
  X(ConsoleMessage, 3, ConsoleMessageAdapter, wkeOnConsoleMessage, wkeConsoleMessageCallback) \
  X(Navigation, 4, NavigationAdapter, wkeOnNavigation, wkeNavigationCallback)           \
  X(CreateView, 3, CreateViewAdapter, wkeOnCreateView, wkeCreateViewCallback)           \
  X(DocumentReady, 3, DocumentReadyAdapter, wkeOnDocumentReady, wkeDocumentReadyCallback) \
  X(LoadingFinish, 5, LoadingFinishAdapter, wkeOnLoadingFinish, wkeLoadingFinishCallback)

// The thunk table of one browser, in the order above; 0 while not built.
enum CallbackIndex {
#define ENGINE_NOTIFICATION_INDEX(name, ...) k##name##Thunk,
  ENGINE_NOTIFICATIONS(ENGINE_NOTIFICATION_INDEX)
#undef ENGINE_NOTIFICATION_INDEX
  kCallbackThunkCount
};

struct CallbackThunks {
  std::array<void*, kCallbackThunkCount> entries{};
};

// What the table says of one notification.
struct EngineNotification {
  int argumentCount;
  const void* adapter;
  // Hands the thunk to the engine for the view, with the parameter it passes back.
  void (*registerThunk)(wkeWebView view, void* thunk, void* parameter);
};
// The row of a table entry; index is one of CallbackIndex below kCallbackThunkCount.
const EngineNotification& Notification(int index);

// Size of a thunk for n arguments.
constexpr size_t ThunkSize(int n) { return 12 + 6 * static_cast<size_t>(n); }

// Writes a thunk for adapter and n arguments into new executable memory; null when
// the platform cannot supply it. Release with VirtualFree(address, 0, MEM_RELEASE).
void* MakeThunk(const void* adapter, int n);

#define PROMO_ADAPTER __attribute__((stdcall, force_align_arg_pointer))
void PROMO_ADAPTER TitleChangedAdapter(wkeWebView view, void* handler, wkeString title);
void PROMO_ADAPTER URLChangedAdapter(wkeWebView view, void* handler, wkeString url);
void PROMO_ADAPTER AlertBoxAdapter(wkeWebView view, void* handler, wkeString message);
bool PROMO_ADAPTER ConfirmBoxAdapter(wkeWebView view, void* handler, wkeString message);
// Answers true when a handler gave a reply, false when none is registered.
bool PROMO_ADAPTER PromptBoxAdapter(wkeWebView view, void* handler, wkeString message, wkeString defaultReply,
                                    wkeString reply);
void PROMO_ADAPTER ConsoleMessageAdapter(wkeWebView view, void* handler, const wkeConsoleMessage* record);
bool PROMO_ADAPTER NavigationAdapter(wkeWebView view, void* handler, int navigationType, wkeString url);
wkeWebView PROMO_ADAPTER CreateViewAdapter(wkeWebView view, void* handler, const wkeNewViewInfo* record);
void PROMO_ADAPTER DocumentReadyAdapter(wkeWebView view, void* handler, const wkeDocumentReadyInfo* record);
void PROMO_ADAPTER LoadingFinishAdapter(wkeWebView view, void* handler, wkeString url, int result,
                                        wkeString failedReason);
