// Loading, history, title, cookies and page settings.
#include <string>

#include "address_policy.h"
#include "engine_strings.h"
#include "export_support.h"
#include "local_files.h"

using namespace wkechromium;

namespace {

// Converts a UTF-16 argument to UTF-8 through services; every UTF-16 text this file takes passes
// through here.
std::string Utf8(const char16_t* text) { return services::Utf16ToUtf8(services::Utf16View(text)); }

}  // namespace

// The address loaders take web pages only; a page's own navigations stay its business.
WKE_EXPORT void WKE_CALL wkeLoadURLW(wkeWebView view, const char16_t* url) try {
  std::string address = Utf8(url);
  // AdmitAddress gets the export's name, so a refused address is said under that loader and
  // nothing is opened. The address test expects exactly one such line on stderr.
  if (AdmitAddress(address, "wkeLoadURLW")) ChromiumEngine::Instance().OpenInView(view, address);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkePostURLW(wkeWebView view, const char16_t* url, const char* body, int length) try {
  std::string address = Utf8(url);
  // The same admission as wkeLoadURLW applies before anything is posted.
  if (AdmitAddress(address, "wkePostURLW"))
    ChromiumEngine::Instance().PostInView(
        view, address, body && length > 0 ? std::string(body, static_cast<size_t>(length)) : std::string());
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeLoadHTMLW(wkeWebView view, const char16_t* html) try {
  // HTML and file paths do not pass through AdmitAddress: HtmlAddress and FileUrl form the address
  // from the text themselves.
  ChromiumEngine::Instance().OpenInView(view, HtmlAddress(Utf8(html)));
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeLoadFileW(wkeWebView view, const char16_t* path) try {
  ChromiumEngine::Instance().OpenInView(view, FileUrl(Utf8(path)));
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeLoadW(wkeWebView view, const char16_t* text) try {
  // AddressOfLoadText gives nothing for text whose scheme the loaders refuse, and then no load
  // starts. Otherwise it gives the address itself, a file address, or the text as an HTML address.
  if (auto address = AddressOfLoadText(Utf8(text))) ChromiumEngine::Instance().OpenInView(view, *address);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeSetUserAgentW(wkeWebView handle, const char16_t* userAgent) try {
  if (auto view = ViewOf(handle)) view->SetUserAgent(Utf8(userAgent));
} WKE_FALLBACK()

WKE_EXPORT bool WKE_CALL wkeIsLoading(wkeWebView handle) try {
  auto view = ViewOf(handle);
  // The loading queries read flags from the view's Loading() state; an unknown view answers false
  // to each of them.
  return view && view->Loads().Loading().loading;
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeIsLoadingSucceeded(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Loads().Loading().succeeded;
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeIsLoadingFailed(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Loads().Loading().EndedInFailure();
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
  if (auto view = ViewOf(handle)) view->StopLoading();
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeReload(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) view->Reload();
} WKE_FALLBACK()

WKE_EXPORT const char16_t* WKE_CALL wkeGetTitleW(wkeWebView handle) try {
  auto view = ViewOf(handle);
  // The title is handed out through EngineStrings::Temporary, and an unknown view gives an empty
  // string, never null.
  return EngineStrings::Temporary(view ? view->DocumentTitle() : std::u16string());
} WKE_FALLBACK(u"")

WKE_EXPORT bool WKE_CALL wkeCanGoBack(wkeWebView handle) try {
  auto view = ViewOf(handle);
  // History moves by offset: -1 is back and 1 is forward, checked with CanMoveInHistory and taken
  // with GoInHistory.
  return view && view->CanMoveInHistory(-1);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeGoBack(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->GoInHistory(-1);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeCanGoForward(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->CanMoveInHistory(1);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeGoForward(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->GoInHistory(1);
} WKE_FALLBACK(false)

WKE_EXPORT const char16_t* WKE_CALL wkeGetCookieW(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return EngineStrings::Temporary(view ? view->Cookies() : std::u16string());
} WKE_FALLBACK(u"")

WKE_EXPORT void WKE_CALL wkeSetCookieEnabled(wkeWebView handle, bool enabled) try {
  if (auto view = ViewOf(handle)) view->SetCookiesEnabled(enabled);
} WKE_FALLBACK()

WKE_EXPORT bool WKE_CALL wkeIsCookieEnabled(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view && view->Settings().CookiesEnabled();
} WKE_FALLBACK(false)

WKE_EXPORT void WKE_CALL wkeSetMediaVolume(wkeWebView handle, float volume) try {
  if (auto view = ViewOf(handle)) view->SetMediaVolume(volume);
} WKE_FALLBACK()

WKE_EXPORT float WKE_CALL wkeMediaVolume(wkeWebView handle) try {
  auto view = ViewOf(handle);
  // Getters give 0 for an unknown view, the same value the fallback returns.
  return view ? view->Settings().MediaVolume() : 0.0f;
} WKE_FALLBACK(0.0f)

WKE_EXPORT void WKE_CALL wkeSetZoomFactor(wkeWebView handle, float factor) try {
  auto view = ViewOf(handle);
  // A zero or negative factor is ignored and leaves the current zoom: 0.0f changes nothing, while
  // 1.5f is passed on.
  if (view && factor > 0.0f) view->SetZoomFactor(factor);
} WKE_FALLBACK()

WKE_EXPORT float WKE_CALL wkeGetZoomFactor(wkeWebView handle) try {
  auto view = ViewOf(handle);
  return view ? view->Settings().ZoomFactor() : 0.0f;
} WKE_FALLBACK(0.0f)

WKE_EXPORT void WKE_CALL wkeSetEditable(wkeWebView handle, bool editable) try {
  if (auto view = ViewOf(handle)) view->SetEditable(editable);
} WKE_FALLBACK()
