// Loading, history, editing commands, title, cookies and page settings.
#include <mutex>
#include <string>

#include "address_policy.h"
#include "engine_strings.h"
#include "export_support.h"
#include "frame_buffer.h"
#include "local_files.h"

using namespace wkechromium;

namespace {

bool HasScheme(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // "C:" is a drive, not a scheme
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  return isalpha(static_cast<unsigned char>(text[0]));
}

// HTML is loaded as a document of its own (a data URL), so that it gets the same
// loading cycle, notifications and per-document scripts as any page.
std::string HtmlUrl(const std::string& html) { return "data:text/html;charset=utf-8;base64," + EncodeBase64(html); }

void LoadInView(wkeWebView handle, const std::string& url, int type = WKE_NAVIGATION_TYPE_OTHER) {
  if (auto view = ViewOf(handle)) ChromiumEngine::Instance().Navigate(view, url, type);
}

// The history as Chromium keeps it: index of the current entry and the entry ids.
bool History(const std::shared_ptr<PageView>& view, int& current, std::vector<int>& ids) {
  Reply r = ViewCall(view, "Page.getNavigationHistory");
  if (!r.ok) return false;
  current = r.result.value("currentIndex", -1);
  for (const auto& e : r.result.value("entries", Json::array())) ids.push_back(e.value("id", 0));
  return current >= 0 && current < static_cast<int>(ids.size());
}

bool MoveInHistory(wkeWebView handle, int step, bool go) {
  auto view = ViewOf(handle);
  if (!view) return false;
  int current;
  std::vector<int> ids;
  if (!History(view, current, ids)) return false;
  int target = current + step;
  if (target < 0 || target >= static_cast<int>(ids.size())) return false;
  if (!go) return true;
  uint64_t serial = view->BeginLoad(WKE_NAVIGATION_TYPE_BACKFORWARD);
  Reply moved = ViewCall(view, "Page.navigateToHistoryEntry", {{"entryId", ids[target]}});
  if (!moved.ok) view->OnNavigateReply(serial, false, moved.result, moved.error);
  return moved.ok;
}

}  // namespace

// The address loaders take web pages only; a page's own navigations stay its business.
WKE_EXPORT void WKE_CALL wkeLoadURLW(wkeWebView view, const char16_t* url) try {
  std::string address = services::Utf16ToUtf8(services::Utf16View(url));
  if (AdmitAddress(address, "wkeLoadURLW")) LoadInView(view, address);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkePostURLW(wkeWebView handle, const char16_t* url, const char* body, int length) try {
  auto view = ViewOf(handle);
  if (!view) return;
  std::string address = services::Utf16ToUtf8(services::Utf16View(url));
  if (!AdmitAddress(address, "wkePostURLW")) return;
  view->SetPendingPost(body && length > 0 ? std::string(body, static_cast<size_t>(length)) : std::string());
  ChromiumEngine::Instance().Navigate(view, address, WKE_NAVIGATION_TYPE_FORMSUBMITTE);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeLoadHTMLW(wkeWebView view, const char16_t* html) try {
  LoadInView(view, HtmlUrl(services::Utf16ToUtf8(services::Utf16View(html))));
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeLoadFileW(wkeWebView view, const char16_t* path) try {
  LoadInView(view, FileUrl(services::Utf16ToUtf8(services::Utf16View(path))));
} WKE_FALLBACK()

// A text with a scheme is an address (taken as the address loaders take one), a text
// that names an existing file is that file, anything else is HTML.
WKE_EXPORT void WKE_CALL wkeLoadW(wkeWebView view, const char16_t* text) try {
  std::string s = services::Utf16ToUtf8(services::Utf16View(text));
  if (HasScheme(s)) {
    if (AdmitAddress(s, "wkeLoadW")) LoadInView(view, s);
  } else if (!s.empty() && s.find('<') == std::string::npos && IsReadableFile(s)) {
    LoadInView(view, FileUrl(s));
  } else {
    LoadInView(view, HtmlUrl(s));
  }
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetUserAgentW(wkeWebView handle, const char16_t* userAgent) try {
  if (auto view = ViewOf(handle))
    ViewCall(view, "Emulation.setUserAgentOverride",
             {{"userAgent", services::Utf16ToUtf8(services::Utf16View(userAgent))}});
} WKE_FALLBACK()

WKE_EXPORT bool WKE_CALL wkeIsLoading(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Loads().Loading().loading;
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeIsLoadingSucceeded(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Loads().Loading().succeeded;
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeIsLoadingFailed(wkeWebView handle) try {
  auto view = ViewOf(handle);
  if (!view) return false;
  LoadingState state = view->Loads().Loading();
  return state.completed && state.failed;
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeIsLoadingCompleted(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Loads().Loading().completed;
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeIsDocumentReady(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Loads().Loading().documentReady;
} WKE_FALLBACK(false)

WKE_EXPORT void WKE_CALL wkeStopLoading(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) ViewCall(view, "Page.stopLoading");
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeReload(wkeWebView handle) try {
  auto view = ViewOf(handle);
  if (!view) return;
  uint64_t serial = view->BeginLoad(WKE_NAVIGATION_TYPE_RELOAD);
  std::weak_ptr<PageView> weak = view;
  Protocol().Post("Page.reload", Json::object(), view->Session(), [weak, serial](const Reply& reply) {
    if (auto alive = weak.lock(); alive && !reply.ok) alive->OnNavigateReply(serial, false, reply.result, reply.error);
  });
} WKE_FALLBACK()

WKE_EXPORT const char16_t* WKE_CALL wkeGetTitleW(wkeWebView handle) try {
  auto view = ViewOf(handle);
  // Without Chromium, or with the page's renderer gone, there is no document, and so
  // no title.
  if (!view || !Protocol().IsAlive() || view->IsPageGone()) return EngineStrings::Temporary({});
  // The document's own title, read now; the notifications' copy may lag behind.
  Json title = EvaluateValue(view, "document.title");
  return EngineStrings::Temporary(title.is_string() ? services::Utf8ToUtf16(title.get<std::string>()) : view->Loads().Title());
} WKE_FALLBACK(u"")

WKE_EXPORT bool WKE_CALL wkeCanGoBack(wkeWebView view) try {
  return MoveInHistory(view, -1, false);
} WKE_FALLBACK(false)
WKE_EXPORT bool WKE_CALL wkeGoBack(wkeWebView view) try {
  return MoveInHistory(view, -1, true);
} WKE_FALLBACK(false)
WKE_EXPORT bool WKE_CALL wkeCanGoForward(wkeWebView view) try {
  return MoveInHistory(view, 1, false);
} WKE_FALLBACK(false)
WKE_EXPORT bool WKE_CALL wkeGoForward(wkeWebView view) try {
  return MoveInHistory(view, 1, true);
} WKE_FALLBACK(false)


WKE_EXPORT const char16_t* WKE_CALL wkeGetCookieW(wkeWebView handle) try {
  auto view = ViewOf(handle);
  if (!view) return EngineStrings::Temporary({});
  std::string url = view->Loads().Url();
  Json params = Json::object();
  if (!url.empty()) params["urls"] = Json::array({url});
  Reply r = ViewCall(view, "Network.getCookies", params);
  std::string text;
  if (r.ok)
    for (const auto& c : r.result.value("cookies", Json::array())) {
      if (!text.empty()) text += "; ";
      text += c.value("name", std::string()) + "=" + c.value("value", std::string());
    }
  return EngineStrings::Temporary(services::Utf8ToUtf16(text));
} WKE_FALLBACK(u"")

// Turning cookies off hides them from and refuses them to the page's scripts
// (document.cookie); Chromium keeps its HTTP cookie handling.
WKE_EXPORT void WKE_CALL wkeSetCookieEnabled(wkeWebView handle, bool enabled) try {
  auto view = ViewOf(handle);
  if (!view) return;
  view->Settings().SetCookiesEnabled(enabled);
  ViewCall(view, "Emulation.setDocumentCookieDisabled", {{"disabled", !enabled}});
} WKE_FALLBACK()

WKE_EXPORT bool WKE_CALL wkeIsCookieEnabled(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Settings().CookiesEnabled();
} WKE_FALLBACK(false)

WKE_EXPORT void WKE_CALL wkeSetMediaVolume(wkeWebView handle, float volume) try {
  auto view = ViewOf(handle);
  if (!view) return;
  view->Settings().SetMediaVolume(volume);
  view->ApplyPageSettings();
} WKE_FALLBACK()

WKE_EXPORT float WKE_CALL wkeMediaVolume(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->Settings().MediaVolume() : 0.0f;
} WKE_FALLBACK(0.0f)

WKE_EXPORT void WKE_CALL wkeSetZoomFactor(wkeWebView handle, float factor) try {
  auto view = ViewOf(handle);
  if (!view || !(factor > 0.0f)) return;
  view->Settings().SetZoomFactor(factor);
  view->ApplyPageSettings();
} WKE_FALLBACK()

WKE_EXPORT float WKE_CALL wkeGetZoomFactor(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->Settings().ZoomFactor() : 0.0f;
} WKE_FALLBACK(0.0f)

WKE_EXPORT void WKE_CALL wkeSetEditable(wkeWebView handle, bool editable) try {
  auto view = ViewOf(handle);
  if (!view) return;
  view->Settings().SetEditable(editable);
  view->ApplyPageSettings();
} WKE_FALLBACK()
