// View lifetime, host window, painting and size.
#include <algorithm>

#include "export_support.h"
#include "notification_queue.h"
#include "services/process_end.h"
#include "win/user.h"

using namespace wkechromium;

namespace {

constexpr int kResizeFrameBoundMs = 3000;
constexpr int kResizeSettleMs = 1500;
constexpr int kLaidOutPictures = 4;

void ResizeView(const std::shared_ptr<PageView>& view, int width, int height) {
  FramePolicy& frames = view->Frames();
  if (!frames.Resize(width, height)) return;
  Protocol().Post("Emulation.setDeviceMetricsOverride", frames.DeviceMetrics(), view->Session());
  // The screencast can stall after a size change: it is started again at the new size.
  frames.StartScreencast(true);
  // The screencast does not always send a frame after a size change, and a still taken
  // at once can show the page before its new layout: later ones follow.
  frames.RequestStill();
  frames.RequestStillAfter(250);
  frames.RequestStillAfter(1000);
}

bool TakeLaidOutImage(const std::shared_ptr<PageView>& view, int w, int h) {
  // The page reports the new size and has drawn two frames at it; it answers with where
  // it is scrolled to. At a scale above 1 Chromium sizes the page from its picture,
  // which can make it a CSS pixel larger than asked.
  const DeviceScale& scale = view->Frames().Scale();
  const std::string script =
      "new Promise(done => { const until = Date.now() + " + std::to_string(kResizeFrameBoundMs) +
      "; const [w, h, slack] = [" + std::to_string(scale.CssSide(w)) + ", " + std::to_string(scale.CssSide(h)) +
      ", " + (scale.IsOne() ? "0" : "1") + "];"
      " const near = (a, b) => a >= b && a <= b + slack;"
      " const check = () => (near(innerWidth, w) && near(innerHeight, h)) ?"
      " requestAnimationFrame(() => requestAnimationFrame(() => done([scrollX, scrollY]))) :"
      " Date.now() > until ? done(null) : setTimeout(check, 10);"
      " check(); })";
  Reply laidOut = ViewCall(view, "Runtime.evaluate",
                           {{"expression", script}, {"awaitPromise", true}, {"returnByValue", true}},
                           kResizeFrameBoundMs + 1000);
  if (!laidOut.ok || !laidOut.result.is_object()) return false;
  const Json& result = laidOut.result.value("result", Json::object());
  const Json scroll = result.is_object() ? result.value("value", Json()) : Json();
  if (!scroll.is_array() || scroll.size() != 2 || !scroll[0].is_number() || !scroll[1].is_number()) return false;
  // A picture of the area drawn for it, the view's size in device pixels. The compositor
  // can still hold the old frame stretched to the new size for a moment: pictures are
  // taken until two in a row agree.
  Json clip = {{"x", scroll[0]}, {"y", scroll[1]}, {"width", scale.ToCss(w)}, {"height", scale.ToCss(h)}, {"scale", 1}};
  std::string last;
  for (int attempt = 0; attempt < kLaidOutPictures; ++attempt) {
    Reply shot = ViewCall(view, "Page.captureScreenshot",
                          {{"format", "png"}, {"clip", clip}, {"captureBeyondViewport", true}}, kResizeFrameBoundMs);
    if (!shot.ok || !shot.result.is_object()) return false;
    auto data = shot.result.find("data");
    if (data == shot.result.end() || !data->is_string()) return false;
    if (data->get_ref<const std::string&>() == last) break;
    last = data->get<std::string>();
  }
  return view->Frame().StoreBase64Png(last, w, h, true);
}

}  // namespace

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
  if (auto view = ViewOf(handle)) ResizeView(view, width, height);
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
  if (!view || !bits) return;
  FramePolicy& frames = view->Frames();
  uint32_t fill = frames.Transparent() ? 0x00000000u : 0xFFFFFFFFu;
  // Chromium takes a resize in its own time: the first paint after one waits for an
  // image of the new size (the whole page, when a caller has made the view that
  // large), rather than copy the old one into a larger area.
  if (frames.TakeResizePending() && Protocol().IsAlive() && !view->IsPageGone()) {
    FrameBuffer& frame = frames.Frame();
    const int w = std::max(frames.Width(), 1), h = std::max(frames.Height(), 1);
    // The page reports the new size and has drawn two frames at it: its picture, taken
    // now, shows the new layout. Screencast images of the new size can still show the
    // old one; they are the fallback when the page does not answer within the bound.
    if (!TakeLaidOutImage(view, w, h) && frame.WaitForSize(w, h, kResizeFrameBoundMs))
      frame.WaitForSize(w, h, kResizeSettleMs, frame.FrameCount());
  }
  frames.Frame().CopyTo(bits, frames.Width(), frames.Height(), pitch, fill);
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
