// View lifetime, host window, painting and size.
#include "export_support.h"

using namespace wkechromium;

WKE_EXPORT void WKE_CALL wkeInitialize() try {
  // wkeInitialize is wkeInitializeEx with no settings; both start the one ChromiumEngine instance.
  ChromiumEngine::Instance().Start(nullptr);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeInitializeEx(const void* settings) try {
  ChromiumEngine::Instance().Start(settings);
} WKE_FALLBACK()

WKE_EXPORT wkeWebView WKE_CALL wkeCreateWebView() try {
  auto view = ChromiumEngine::Instance().CreateView();
  // When CreateView makes no view, the caller gets a null handle.
  return view ? view->Handle() : nullptr;
} WKE_FALLBACK(nullptr)

WKE_EXPORT void WKE_CALL wkeDestroyWebView(wkeWebView view) try {
  // Destruction goes to the engine by handle, without a ViewOf look-up here.
  ChromiumEngine::Instance().DestroyView(view);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetHostWindow(wkeWebView handle, HWND window) try {
  // The host window becomes the owner window of the view's Notifier.
  if (auto view = ViewOf(handle)) view->Notifier().SetOwnerWindow(window);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetTransparent(wkeWebView handle, bool transparent) try {
  if (auto view = ViewOf(handle)) view->SetTransparent(transparent);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeResize(wkeWebView handle, int width, int height) try {
  if (auto view = ViewOf(handle)) view->Resize(width, height);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetDirty(wkeWebView handle, bool dirty) try {
  // The dirty flag lives on the view's frame, and wkeIsDirty reads it back from there.
  if (auto view = ViewOf(handle)) view->Frame().SetDirty(dirty);
} WKE_FALLBACK()

WKE_EXPORT bool WKE_CALL wkeIsDirty(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Frame().IsDirty();
} WKE_FALLBACK(false)

WKE_EXPORT void WKE_CALL wkePaint2(wkeWebView handle, void* bits, int pitch) try {
  auto view = ViewOf(handle);
  // Painting needs a pixel buffer: a null bits pointer or an unknown view paints nothing, and
  // pitch is passed on as given.
  if (view && bits) view->Paint(bits, pitch);
} WKE_FALLBACK()

WKE_EXPORT int WKE_CALL wkeGetWidth(wkeWebView handle) try {
  auto view = ViewOf(handle);
  // Width and height are read from the view's frame policy, while the content size below is asked
  // of the view itself.
  return view ? view->Frames().Width() : 0;
} WKE_FALLBACK(0)

WKE_EXPORT int WKE_CALL wkeGetHeight(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->Frames().Height() : 0;
} WKE_FALLBACK(0)

WKE_EXPORT int WKE_CALL wkeGetContentWidth(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->ContentWidth() : 0;
} WKE_FALLBACK(0)

WKE_EXPORT int WKE_CALL wkeGetContentHeight(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->ContentHeight() : 0;
} WKE_FALLBACK(0)

// Registration of notifications.
#define WKE_REGISTRATION(name, type, which)                                       \
  WKE_EXPORT void WKE_CALL name(wkeWebView handle, type callback, void* param) try { \
    if (auto view = ViewOf(handle))                                                   \
      view->Notifier().SetHandler(Notification::which, reinterpret_cast<void*>(callback), param); \
  } WKE_FALLBACK()

WKE_NOTIFICATION_REGISTRATIONS(WKE_REGISTRATION)
#undef WKE_REGISTRATION
