// View lifetime, host window, painting and size.
#include "export_support.h"
#include "notification_queue.h"
#include "services/process_end.h"
#include "win/user.h"

using namespace wkechromium;

WKE_EXPORT void WKE_CALL wkeInitialize() try {
  ChromiumEngine::Instance().Start(nullptr);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeInitializeEx(const void* settings) try {
  ChromiumEngine::Instance().Start(settings);
} WKE_FALLBACK()

WKE_EXPORT wkeWebView WKE_CALL wkeCreateWebView() try {
  // The creating thread owns the view until a host window names another.
  NotificationQueue::PrepareCurrentThread();
  auto view = ChromiumEngine::Instance().CreateView();
  return view ? view->Handle() : nullptr;
} WKE_FALLBACK(nullptr)

WKE_EXPORT void WKE_CALL wkeDestroyWebView(wkeWebView view) try {
  ChromiumEngine::Instance().DestroyView(view);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetHostWindow(wkeWebView handle, HWND window) try {
  auto view = ViewOf(handle);
  if (!view || !window) return;
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (thread == 0) return;
  if (thread == NotificationQueue::CurrentThread()) NotificationQueue::PrepareCurrentThread();
  view->Notifier().SetOwnerThread(thread);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetTransparent(wkeWebView handle, bool transparent) try {
  auto view = ViewOf(handle);
  if (!view) return;
  const bool changed = view->Frames().SetTransparent(transparent);
  Json params = Json::object();
  if (transparent) params["color"] = {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}};
  ViewCall(view, "Emulation.setDefaultBackgroundColorOverride", params);
  // Frames with alpha for a transparent view, JPEG again for an opaque one.
  if (changed) {
    view->Frames().StartScreencast(true);
    view->Frames().RequestStill();
  }
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeResize(wkeWebView handle, int width, int height) try {
  if (auto view = ViewOf(handle)) view->Resize(width, height);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetDirty(wkeWebView handle, bool dirty) try {
  if (auto view = ViewOf(handle)) view->Frame().SetDirty(dirty);
} WKE_FALLBACK()

WKE_EXPORT bool WKE_CALL wkeIsDirty(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Frame().IsDirty();
} WKE_FALLBACK(false)

WKE_EXPORT void WKE_CALL wkePaint2(wkeWebView handle, void* bits, int pitch) try {
  auto view = ViewOf(handle);
  if (view && bits) view->Paint(bits, pitch);
} WKE_FALLBACK()

WKE_EXPORT int WKE_CALL wkeGetWidth(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->Frames().Width() : 0;
} WKE_FALLBACK(0)

WKE_EXPORT int WKE_CALL wkeGetHeight(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->Frames().Height() : 0;
} WKE_FALLBACK(0)

static int ContentSize(wkeWebView handle, const char* axis) {
  auto view = ViewOf(handle);
  if (!view) return 0;
  Reply r = ViewCall(view, "Page.getLayoutMetrics");
  if (!r.ok) return 0;
  // In the view's pixels, as its size is given (the older contentSize already is).
  if (r.result.contains("cssContentSize"))
    return view->Frames().Scale().ToDevice(r.result["cssContentSize"].value(axis, 0.0));
  return static_cast<int>(r.result["contentSize"].value(axis, 0.0) + 0.5);
}

WKE_EXPORT int WKE_CALL wkeGetContentWidth(wkeWebView handle) try {
  return ContentSize(handle, "width");
} WKE_FALLBACK(0)
WKE_EXPORT int WKE_CALL wkeGetContentHeight(wkeWebView handle) try {
  return ContentSize(handle, "height");
} WKE_FALLBACK(0)

// Registration of notifications.
#define WKE_REGISTRATION(name, type, which)                                       \
  WKE_EXPORT void WKE_CALL name(wkeWebView handle, type callback, void* param) try { \
    if (auto view = ViewOf(handle))                                                   \
      view->Notifier().SetHandler(Notification::which, reinterpret_cast<void*>(callback), param); \
  } WKE_FALLBACK()

WKE_NOTIFICATION_REGISTRATIONS(WKE_REGISTRATION)
#undef WKE_REGISTRATION

// The module's end, however it is unloaded or the program exits: the child goes too.
__attribute__((destructor)) static void ShutdownEngine() {
  services::RemoveEndCleanup(ChromiumEngine::ShutdownInstance);
  try {
    ChromiumEngine::ShutdownInstance();
  } catch (...) {
    SayDropped("the rest of the engine's end as the module was unloaded");
  }
}
