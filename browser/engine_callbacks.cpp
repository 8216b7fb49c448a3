/*
 * Builds small executable stubs for the engine's notifications, the table that pairs each
 * notification with its argument count, adapter and registration call, and the adapters the stubs
 * call. MakeThunk writes a stub that pushes the engine's n arguments again and calls the adapter.
 * Notification(index) gives the row used to build and register that stub. Each adapter returns at
 * once with a fixed answer when no handler is registered. Otherwise it copies engine strings and
 * records into program values that live until the handler returns.
 */
#include "engine_callbacks.h"

#include <cstring>

#include "engine_binding.h"
#include "render/layered_update.h"
#include "text_conversion.h"
#include "win/kernel.h"

namespace {

void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// Converts through the engine's wide form and returns a copy the caller owns.
std::string EngineText(wkeString string) { return WideStringToText(Engine().wkeGetStringW(string)); }

// The engine's records are read by copying their bytes out first.
template <typename Record>
Record CopyRecord(const Record* record) {
  Record copy{};
  // A null record gives a zero-filled copy instead of a read through null.
  if (record != nullptr) std::memcpy(&copy, record, sizeof copy);
  return copy;
}

}  // namespace

void* MakeThunk(const void* adapter, int n) {
  // Matches ThunkSize: 3 prologue bytes, 5 for the mov, 6 per push and 4 for call, pop and ret; n
  // = 3 gives 30.
  size_t size = ThunkSize(n);
  // Written while read-write, then made read-execute: no page is writable and
  // executable at once.
  auto* code = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (code == nullptr) return nullptr;
  size_t at = 0;
  code[at++] = 0x55;  // push ebp
  code[at++] = 0x8B;  // mov ebp, esp
  code[at++] = 0xEC;
  code[at++] = 0xB8;  // mov eax, adapter
  Put32(code + at, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(adapter)));
  at += 4;
  // For n = 3 the displacements are 16, 12 and 8, so the third, second and first engine arguments
  // are pushed in that order. The adapter then sees them in their original order, its second
  // parameter being the registration's user parameter.
  for (int i = 1; i <= n; ++i) {  // push dword [ebp + d], last argument first
    code[at++] = 0xFF;
    code[at++] = 0xB5;
    Put32(code + at, static_cast<uint32_t>((n - i + 1) * 4 + 4));
    at += 4;
  }
  code[at++] = 0xFF;  // call eax
  code[at++] = 0xD0;
  // The stdcall adapter has already popped its n copies, so esp is back at the saved ebp.
  code[at++] = 0x5D;  // pop ebp
  code[at++] = 0xC3;  // ret: the engine removes its own arguments
  DWORD old = 0;
  // On failure the memory is released and null is returned, so no writable stub is handed out.
  if (!VirtualProtect(code, size, PAGE_EXECUTE_READ, &old)) {
    VirtualFree(code, 0, MEM_RELEASE);
    return nullptr;
  }
  return code;
}

const EngineNotification& Notification(int index) {
  // Built on the first call; index is not checked, so it must stay below kCallbackThunkCount. Each
  // row's lambda casts the thunk to its registration's callback type.
  static const EngineNotification kNotifications[kCallbackThunkCount] = {
#define ENGINE_NOTIFICATION_ROW(name, argumentCount, adapter, registration, Callback)            \
  {argumentCount, reinterpret_cast<const void*>(&adapter), [](wkeWebView view, void* thunk, void* parameter) { \
     Engine().registration(view, reinterpret_cast<Callback>(thunk), parameter);                  \
   }},
      ENGINE_NOTIFICATIONS(ENGINE_NOTIFICATION_ROW)
#undef ENGINE_NOTIFICATION_ROW
  };
  return kNotifications[index];
}

void PROMO_ADAPTER TitleChangedAdapter(wkeWebView, void* handler, wkeString title) {
  if (handler == nullptr) return;
  std::string text = EngineText(title);
  reinterpret_cast<TitleChangedHandler>(handler)(text.c_str());
}

void PROMO_ADAPTER URLChangedAdapter(wkeWebView, void* handler, wkeString url) {
  if (handler == nullptr) return;
  std::string text = EngineText(url);
  reinterpret_cast<URLChangedHandler>(handler)(text.c_str());
}

void PROMO_ADAPTER AlertBoxAdapter(wkeWebView, void* handler, wkeString message) {
  if (handler == nullptr) return;
  std::string text = EngineText(message);
  reinterpret_cast<AlertBoxHandler>(handler)(text.c_str());
}

bool PROMO_ADAPTER ConfirmBoxAdapter(wkeWebView, void* handler, wkeString message) {
  // With no handler the box counts as declined.
  if (handler == nullptr) return false;
  std::string text = EngineText(message);
  return reinterpret_cast<ConfirmBoxHandler>(handler)(text.c_str());
}

bool PROMO_ADAPTER PromptBoxAdapter(wkeWebView, void* handler, wkeString message, wkeString defaultReply,
                                    wkeString reply) {
  // With no handler the answer is false and reply is left untouched.
  if (handler == nullptr) return false;
  std::string text = EngineText(message);
  std::string preset = EngineText(defaultReply);
  std::string answer = reinterpret_cast<PromptBoxHandler>(handler)(text.c_str(), preset.c_str());
  // The length passed is counted up to the first NUL, so an answer that holds a NUL is cut there.
  ByteBuffer wide = StringToWide(answer.c_str());
  // The buffer ends with its NUL code unit; the engine is given the length before it.
  Engine().wkeSetStringW(reply, WideData(wide), static_cast<size_t>(lstrlenW(AsWide(WideData(wide)))));
  return true;
}

void PROMO_ADAPTER ConsoleMessageAdapter(wkeWebView, void* handler, const wkeConsoleMessage* record) {
  if (handler == nullptr) return;
  wkeConsoleMessage copy = CopyRecord(record);
  std::string message = EngineText(copy.message);
  std::string url = EngineText(copy.url);
  reinterpret_cast<ConsoleMessageHandler>(handler)(copy.source, copy.type, copy.level, message.c_str(), url.c_str(),
                                                   static_cast<int32_t>(copy.lineNumber));
}

bool PROMO_ADAPTER NavigationAdapter(wkeWebView, void* handler, int navigationType, wkeString url) {
  // With no handler the navigation is allowed, unlike the box adapters' false.
  if (handler == nullptr) return true;
  std::string text = EngineText(url);
  return reinterpret_cast<NavigationHandler>(handler)(navigationType, text.c_str());
}

wkeWebView PROMO_ADAPTER CreateViewAdapter(wkeWebView, void* handler, const wkeNewViewInfo* record) {
  if (handler == nullptr) return nullptr;
  wkeNewViewInfo copy = CopyRecord(record);
  std::string url = EngineText(copy.url);
  std::string target = EngineText(copy.target);
  const uint8_t features[] = {copy.menuBarVisible,    copy.statusBarVisible, copy.toolBarVisible,
                              copy.locationBarVisible, copy.scrollbarsVisible, copy.resizable,
                              copy.fullscreen};
  int32_t flags = 0;
  // Each nonzero feature byte sets its bit in feature order; with the menu bar and resizable set,
  // bits 0 and 5 give flags 33.
  for (int bit = 0; bit < 7; ++bit)
    if (features[bit] != 0) flags |= 1 << bit;
  return reinterpret_cast<CreateViewHandler>(handler)(copy.navigationType, url.c_str(), target.c_str(), copy.x,
                                                      copy.y, copy.width, copy.height, flags);
}

void PROMO_ADAPTER DocumentReadyAdapter(wkeWebView, void* handler, const wkeDocumentReadyInfo* record) {
  if (handler == nullptr) return;
  wkeDocumentReadyInfo copy = CopyRecord(record);
  std::string url = EngineText(copy.url);
  // The script state pointers are passed as their address values narrowed to 32 bits.
  reinterpret_cast<DocumentReadyHandler>(handler)(
      url.c_str(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(copy.frameJSState)),
      static_cast<int32_t>(reinterpret_cast<uintptr_t>(copy.mainFrameJSState)));
}

void PROMO_ADAPTER LoadingFinishAdapter(wkeWebView, void* handler, wkeString url, int result,
                                        wkeString failedReason) {
  if (handler == nullptr) return;
  std::string text = EngineText(url);
  std::string reason = EngineText(failedReason);
  reinterpret_cast<LoadingFinishHandler>(handler)(text.c_str(), result, reason.c_str());
}
