// View lifetime, host window, painting and size.
#include <algorithm>

#include "export_support.h"
#include "notification_queue.h"
#include "win/user.h"

using namespace wkechromium;

namespace {

void ResizeView(const std::shared_ptr<PageView>& view, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (view->width.exchange(width) == width && view->height.exchange(height) == height) return;
  view->height.store(height);
  // Chromium reads a zero size as "no override"; an empty view keeps a 1-pixel page.
  Protocol().Post("Emulation.setDeviceMetricsOverride",
                  {{"width", std::max(width, 1)}, {"height", std::max(height, 1)}, {"deviceScaleFactor", 1},
                   {"mobile", false}},
                  view->Session());
  // The screencast can stall after a size change: it is started again at the new size.
  view->StartScreencast(true);
  // The screencast does not always send a frame after a size change, and a still taken
  // at once can show the page before its new layout: later ones follow.
  view->RequestStill();
  view->RequestStillAfter(250);
  view->RequestStillAfter(1000);
}

}  // namespace

WKE_EXPORT void WKE_CALL wkeInitialize() { ChromiumEngine::Instance().Start(nullptr); }

WKE_EXPORT void WKE_CALL wkeInitializeEx(const void* settings) { ChromiumEngine::Instance().Start(settings); }

WKE_EXPORT wkeWebView WKE_CALL wkeCreateWebView() {
  // The creating thread owns the view until a host window names another.
  NotificationQueue::PrepareCurrentThread();
  auto view = ChromiumEngine::Instance().CreateView();
  return view ? view->Handle() : nullptr;
}

WKE_EXPORT void WKE_CALL wkeDestroyWebView(wkeWebView view) { ChromiumEngine::Instance().DestroyView(view); }

WKE_EXPORT void WKE_CALL wkeSetHostWindow(wkeWebView handle, HWND window) {
  auto view = ViewOf(handle);
  if (!view || !window) return;
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (thread == 0) return;
  if (thread == NotificationQueue::CurrentThread()) NotificationQueue::PrepareCurrentThread();
  view->SetOwnerThread(thread);
}

WKE_EXPORT void WKE_CALL wkeSetTransparent(wkeWebView handle, bool transparent) {
  auto view = ViewOf(handle);
  if (!view) return;
  const bool changed = view->transparent.exchange(transparent) != transparent;
  Json params = Json::object();
  if (transparent) params["color"] = {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}};
  ViewCall(view, "Emulation.setDefaultBackgroundColorOverride", params);
  // Frames with alpha for a transparent view, JPEG again for an opaque one.
  if (changed) {
    view->StartScreencast(true);
    view->RequestStill();
  }
}

WKE_EXPORT void WKE_CALL wkeResize(wkeWebView handle, int width, int height) {
  if (auto view = ViewOf(handle)) ResizeView(view, width, height);
}

WKE_EXPORT void WKE_CALL wkeSetDirty(wkeWebView handle, bool dirty) {
  if (auto view = ViewOf(handle)) view->Frame().SetDirty(dirty);
}

WKE_EXPORT bool WKE_CALL wkeIsDirty(wkeWebView handle) {
  auto view = ViewOf(handle);
  return view && view->Frame().IsDirty();
}

WKE_EXPORT void WKE_CALL wkePaint2(wkeWebView handle, void* bits, int pitch) {
  auto view = ViewOf(handle);
  if (!view || !bits) return;
  uint32_t fill = view->transparent.load() ? 0x00000000u : 0xFFFFFFFFu;
  view->Frame().CopyTo(bits, view->width.load(), view->height.load(), pitch, fill);
}

WKE_EXPORT int WKE_CALL wkeGetWidth(wkeWebView handle) {
  auto view = ViewOf(handle);
  return view ? view->width.load() : 0;
}

WKE_EXPORT int WKE_CALL wkeGetHeight(wkeWebView handle) {
  auto view = ViewOf(handle);
  return view ? view->height.load() : 0;
}

static int ContentSize(wkeWebView handle, const char* axis) {
  auto view = ViewOf(handle);
  if (!view) return 0;
  Reply r = ViewCall(view, "Page.getLayoutMetrics");
  if (!r.ok) return 0;
  const Json& size = r.result.contains("cssContentSize") ? r.result["cssContentSize"] : r.result["contentSize"];
  return static_cast<int>(size.value(axis, 0.0) + 0.5);
}

WKE_EXPORT int WKE_CALL wkeGetContentWidth(wkeWebView handle) { return ContentSize(handle, "width"); }
WKE_EXPORT int WKE_CALL wkeGetContentHeight(wkeWebView handle) { return ContentSize(handle, "height"); }

// Registration of notifications.
#define WKE_REGISTRATION(name, type, which)                                       \
  WKE_EXPORT void WKE_CALL name(wkeWebView handle, type callback, void* param) {  \
    if (auto view = ViewOf(handle))                                               \
      view->SetHandler(Notification::which, reinterpret_cast<void*>(callback), param); \
  }

WKE_REGISTRATION(wkeOnPaintUpdated, wkePaintUpdatedCallback, PaintUpdated)
WKE_REGISTRATION(wkeOnTitleChanged, wkeTitleChangedCallback, TitleChanged)
WKE_REGISTRATION(wkeOnURLChanged, wkeURLChangedCallback, UrlChanged)
WKE_REGISTRATION(wkeOnAlertBox, wkeAlertBoxCallback, AlertBox)
WKE_REGISTRATION(wkeOnConfirmBox, wkeConfirmBoxCallback, ConfirmBox)
WKE_REGISTRATION(wkeOnPromptBox, wkePromptBoxCallback, PromptBox)
WKE_REGISTRATION(wkeOnConsoleMessage, wkeConsoleMessageCallback, ConsoleMessage)
WKE_REGISTRATION(wkeOnNavigation, wkeNavigationCallback, Navigation)
WKE_REGISTRATION(wkeOnCreateView, wkeCreateViewCallback, CreateView)
WKE_REGISTRATION(wkeOnDocumentReady, wkeDocumentReadyCallback, DocumentReady)
WKE_REGISTRATION(wkeOnLoadingFinish, wkeLoadingFinishCallback, LoadingFinish)

// The module's end, however it is unloaded or the program exits: the child goes too.
__attribute__((destructor)) static void ShutdownEngine() { ChromiumEngine::ShutdownInstance(); }
