// The page operations: each a thin shell around one engine function, converting its
// argument and answer between program text and the engine's UTF-16.
#include <cstring>

#include "engine_binding.h"
#include "wke_browser.h"

namespace {

const char* BodyData(const ByteBuffer& body) {
  return body.empty() ? nullptr : reinterpret_cast<const char*>(body.data());
}

std::string EngineStringAsText(const char16_t* text) { return text == nullptr ? std::string() : WideStringToText(text); }

ByteBuffer EngineStringAsWide(const char16_t* text) {
  if (text == nullptr) return ByteBuffer(2, 0);
  size_t bytes = static_cast<size_t>(lstrlenW(AsWide(text))) * 2 + 2;
  ByteBuffer copy(bytes);
  std::memcpy(copy.data(), text, bytes);
  return copy;
}

}  // namespace

void WkeBrowser::LoadURL(const std::string& url) { Engine().wkeLoadURLW(webView.load(), WideData(TextToWide(url))); }
void WkeBrowser::LoadURLWide(const ByteBuffer& url) { Engine().wkeLoadURLW(webView.load(), WideData(url)); }

void WkeBrowser::PostURL(const std::string& url, const ByteBuffer& body) {
  ByteBuffer wide = TextToWide(url);
  Engine().wkePostURLW(webView.load(), WideData(wide), BodyData(body), static_cast<int>(body.size()));
}

void WkeBrowser::PostURLWide(const ByteBuffer& url, const ByteBuffer& body) {
  Engine().wkePostURLW(webView.load(), WideData(url), BodyData(body), static_cast<int>(body.size()));
}

void WkeBrowser::LoadHTML(const std::string& html) { Engine().wkeLoadHTMLW(webView.load(), WideData(TextToWide(html))); }
void WkeBrowser::LoadHTMLWide(const ByteBuffer& html) { Engine().wkeLoadHTMLW(webView.load(), WideData(html)); }
void WkeBrowser::LoadFile(const std::string& path) { Engine().wkeLoadFileW(webView.load(), WideData(TextToWide(path))); }
void WkeBrowser::LoadFileWide(const ByteBuffer& path) { Engine().wkeLoadFileW(webView.load(), WideData(path)); }
void WkeBrowser::Load(const std::string& text) { Engine().wkeLoadW(webView.load(), WideData(TextToWide(text))); }
void WkeBrowser::LoadWide(const ByteBuffer& text) { Engine().wkeLoadW(webView.load(), WideData(text)); }

void WkeBrowser::SetUserAgent(const std::string& userAgent) {
  Engine().wkeSetUserAgentW(webView.load(), WideData(TextToWide(userAgent)));
}
void WkeBrowser::SetUserAgentWide(const ByteBuffer& userAgent) {
  Engine().wkeSetUserAgentW(webView.load(), WideData(userAgent));
}

bool WkeBrowser::IsLoading() { return Engine().wkeIsLoading(webView.load()); }
bool WkeBrowser::IsLoadingSucceeded() { return Engine().wkeIsLoadingSucceeded(webView.load()); }
bool WkeBrowser::IsLoadingFailed() { return Engine().wkeIsLoadingFailed(webView.load()); }
bool WkeBrowser::IsLoadingCompleted() { return Engine().wkeIsLoadingCompleted(webView.load()); }
bool WkeBrowser::IsDocumentReady() { return Engine().wkeIsDocumentReady(webView.load()); }
void WkeBrowser::StopLoading() { Engine().wkeStopLoading(webView.load()); }
void WkeBrowser::Reload() { Engine().wkeReload(webView.load()); }

std::string WkeBrowser::GetTitle() { return EngineStringAsText(Engine().wkeGetTitleW(webView.load())); }
ByteBuffer WkeBrowser::GetTitleWide() { return EngineStringAsWide(Engine().wkeGetTitleW(webView.load())); }

int32_t WkeBrowser::GetWidth() { return Engine().wkeGetWidth(webView.load()); }
int32_t WkeBrowser::GetHeight() { return Engine().wkeGetHeight(webView.load()); }
int32_t WkeBrowser::GetContentWidth() { return Engine().wkeGetContentWidth(webView.load()); }
int32_t WkeBrowser::GetContentHeight() { return Engine().wkeGetContentHeight(webView.load()); }

bool WkeBrowser::CanGoBack() { return Engine().wkeCanGoBack(webView.load()); }
bool WkeBrowser::GoBack() { return Engine().wkeGoBack(webView.load()); }
bool WkeBrowser::CanGoForward() { return Engine().wkeCanGoForward(webView.load()); }
bool WkeBrowser::GoForward() { return Engine().wkeGoForward(webView.load()); }

void WkeBrowser::EditorSelectAll() { Engine().wkeEditorSelectAll(webView.load()); }
void WkeBrowser::EditorCopy() { Engine().wkeEditorCopy(webView.load()); }
void WkeBrowser::EditorCut() { Engine().wkeEditorCut(webView.load()); }
void WkeBrowser::EditorPaste() { Engine().wkeEditorPaste(webView.load()); }
void WkeBrowser::EditorDelete() { Engine().wkeEditorDelete(webView.load()); }

std::string WkeBrowser::GetCookie() { return EngineStringAsText(Engine().wkeGetCookieW(webView.load())); }
ByteBuffer WkeBrowser::GetCookieWide() { return EngineStringAsWide(Engine().wkeGetCookieW(webView.load())); }

void WkeBrowser::SetCookieEnabled(int enabled) { Engine().wkeSetCookieEnabled(webView.load(), enabled != 0); }
bool WkeBrowser::IsCookieEnabled() { return Engine().wkeIsCookieEnabled(webView.load()); }

void WkeBrowser::SetMediaVolume(float volume) { Engine().wkeSetMediaVolume(webView.load(), volume); }
float WkeBrowser::MediaVolume() { return Engine().wkeMediaVolume(webView.load()); }
void WkeBrowser::SetZoomFactor(float factor) { Engine().wkeSetZoomFactor(webView.load(), factor); }
float WkeBrowser::GetZoomFactor() { return Engine().wkeGetZoomFactor(webView.load()); }
void WkeBrowser::SetEditable(int editable) { Engine().wkeSetEditable(webView.load(), editable != 0); }
