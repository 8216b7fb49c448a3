#include "scripted_view.h"

#include <algorithm>

#include "scripted_control.h"
#include "services/text_codec.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

namespace scripted {

namespace {

constexpr char16_t kNotifierClass[] = u"WkeScriptedNotifier";

LRESULT CALLBACK NotifierProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kScriptedNotifyMessage) {
    ScriptedView* view = ViewRegistry::Instance().Find(reinterpret_cast<wkeWebView>(lParam));
    if (view != nullptr) view->RunPending();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeNotifier() {
  static bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = NotifierProc;
    windowClass.lpszClassName = AsWide(kNotifierClass);
    return RegisterClassW(&windowClass) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, AsWide(kNotifierClass), AsWide(u""), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// An engine string that lives for one notification.
struct TempString {
  explicit TempString(const std::string& utf8) { string.text = services::Utf8ToUtf16(utf8); }
  wkeString Handle() { return &string; }
  wkeStringTag string;
};

}  // namespace

ScriptedView::ScriptedView(int viewId, unsigned owner) : id(viewId), ownerThread(owner) {
  notifier = MakeNotifier();
}

ScriptedView::~ScriptedView() {
  if (notifier != nullptr) DestroyWindow(notifier);
  ReleasePaintSurface();
}

void ScriptedView::RequestLoad(PendingLoad load) {
  pending = std::move(load);
  state.loading = true;
  state.completed = false;
  PostNotify();
}

void ScriptedView::PostNotify() {
  // Without a window to post to, the load runs at once.
  if (notifier == nullptr || !PostMessageW(notifier, kScriptedNotifyMessage, 0, reinterpret_cast<LPARAM>(this)))
    RunPending();
}

void ScriptedView::CancelPending() {
  pending.reset();
  state.loading = false;
}

bool ScriptedView::RunPending() {
  if (!pending) return false;
  PendingLoad load = std::move(*pending);
  pending.reset();

  if (RaiseNavigation(load.navigationType, load.url) == 0) {
    state.loading = false;
    return true;
  }

  const FixtureStore& fixtures = FixtureStore::Instance();
  const Fixture* page = fixtures.Page(load.url);
  bool ok = load.html.has_value() || (page != nullptr && page->present && !page->fail);
  document = PageDocument::Parse(load.url, ok ? (load.html ? *load.html : page->html) : std::string());
  alertsSilenced = false;
  bodyOverflow.clear();
  if (load.historyMove != 0) {
    historyIndex = std::clamp(historyIndex + load.historyMove, 0, static_cast<int>(history.size()) - 1);
  } else if (!load.keepHistory || historyIndex < 0) {
    history.resize(static_cast<size_t>(historyIndex + 1));
    history.push_back(load.url);
    // Like a real browser's session history, the oldest entries go: a long run of
    // loads in one view must not grow its history without end.
    if (history.size() > kMaxHistoryEntries) history.erase(history.begin());
    historyIndex = static_cast<int>(history.size()) - 1;
  }
  state = LoadState{false, ok, !ok, true, ok};

  RaiseURLChanged(load.url);
  if (ok) {
    RaiseTitleChanged(document.title);
    RaiseDocumentReady(load.url, 1, 1);
    for (const std::string& alert : document.alerts)
      if (!alertsSilenced) RaiseAlert(alert);
  }
  RaiseLoadingFinish(load.url, ok ? WKE_LOADING_SUCCEEDED : WKE_LOADING_FAILED, ok ? "" : "net::ERR_FILE_NOT_FOUND");
  dirty.store(true);
  if (transparent) RaisePaintUpdated(0, 0, width, height);
  return true;
}

void ScriptedView::Resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return;
  width = std::max(0, newWidth);
  height = std::max(0, newHeight);
  dirty.store(true);
}

void ScriptedView::Paint(void* bits, int pitch) {
  if (bits == nullptr) return;
  int rowBytes = pitch > 0 ? pitch : width * 4;
  auto* bytes = static_cast<uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bytes + static_cast<size_t>(y) * static_cast<size_t>(rowBytes));
    for (int x = 0; x < width; ++x) row[x] = ScriptedPatternPixel(x, y, paintSeed);
  }
  dirty.store(false);
}

int ScriptedView::ContentWidth() const {
  const Fixture* page = FixtureStore::Instance().Page(document.url);
  return page != nullptr && page->contentWidth >= 0 ? page->contentWidth : width;
}

int ScriptedView::ContentHeight() const {
  const Fixture* page = FixtureStore::Instance().Page(document.url);
  return page != nullptr && page->contentHeight >= 0 ? page->contentHeight : height;
}

int ScriptedView::RaiseTitleChanged(const std::string& title) {
  Registration& r = Registered(Notification::TitleChanged);
  if (r.function == nullptr) return -1;
  TempString text(title);
  reinterpret_cast<wkeTitleChangedCallback>(r.function)(Handle(), r.param, text.Handle());
  return 0;
}

int ScriptedView::RaiseURLChanged(const std::string& url) {
  Registration& r = Registered(Notification::UrlChanged);
  if (r.function == nullptr) return -1;
  TempString text(url);
  reinterpret_cast<wkeURLChangedCallback>(r.function)(Handle(), r.param, text.Handle());
  return 0;
}

int ScriptedView::RaiseAlert(const std::string& message) {
  Registration& r = Registered(Notification::AlertBox);
  if (r.function == nullptr) return -1;
  TempString text(message);
  reinterpret_cast<wkeAlertBoxCallback>(r.function)(Handle(), r.param, text.Handle());
  return 0;
}

int ScriptedView::RaiseConfirm(const std::string& message) {
  Registration& r = Registered(Notification::ConfirmBox);
  if (r.function == nullptr) return -1;
  TempString text(message);
  // The answer counts by its low byte; read it as the byte the callee left in AL.
  auto callback = reinterpret_cast<uint8_t(WKE_CALL*)(wkeWebView, void*, wkeString)>(r.function);
  return callback(Handle(), r.param, text.Handle()) != 0 ? 1 : 0;
}

int ScriptedView::RaisePrompt(const std::string& message, const std::string& defaultReply, std::string* reply) {
  Registration& r = Registered(Notification::PromptBox);
  if (r.function == nullptr) return -1;
  TempString text(message);
  TempString preset(defaultReply);
  wkeStringTag result;
  auto callback =
      reinterpret_cast<uint8_t(WKE_CALL*)(wkeWebView, void*, wkeString, wkeString, wkeString)>(r.function);
  int answer = callback(Handle(), r.param, text.Handle(), preset.Handle(), &result) != 0 ? 1 : 0;
  if (reply != nullptr) *reply = services::Utf16ToUtf8(result.text);
  return answer;
}

int ScriptedView::RaiseConsole(int source, int type, int level, const std::string& message, const std::string& url,
                               int line) {
  Registration& r = Registered(Notification::ConsoleMessage);
  if (r.function == nullptr) return -1;
  TempString text(message);
  TempString source_url(url);
  wkeConsoleMessage record{source, type, level, text.Handle(), source_url.Handle(), static_cast<uint32_t>(line)};
  reinterpret_cast<wkeConsoleMessageCallback>(r.function)(Handle(), r.param, &record);
  return 0;
}

int ScriptedView::RaiseNavigation(int navigationType, const std::string& url) {
  Registration& r = Registered(Notification::Navigation);
  if (r.function == nullptr) return -1;
  TempString text(url);
  auto callback = reinterpret_cast<uint8_t(WKE_CALL*)(wkeWebView, void*, int, wkeString)>(r.function);
  return callback(Handle(), r.param, navigationType, text.Handle()) != 0 ? 1 : 0;
}

int ScriptedView::RaiseCreateView(const wkeNewViewInfo& info) {
  Registration& r = Registered(Notification::CreateView);
  if (r.function == nullptr) return -1;
  wkeWebView made = reinterpret_cast<wkeCreateViewCallback>(r.function)(Handle(), r.param, &info);
  return static_cast<int>(reinterpret_cast<uintptr_t>(made));
}

int ScriptedView::RaiseDocumentReady(const std::string& url, int frameState, int mainFrameState) {
  Registration& r = Registered(Notification::DocumentReady);
  if (r.function == nullptr) return -1;
  TempString text(url);
  wkeDocumentReadyInfo info{text.Handle(), reinterpret_cast<jsExecState>(static_cast<uintptr_t>(frameState)),
                            reinterpret_cast<jsExecState>(static_cast<uintptr_t>(mainFrameState))};
  reinterpret_cast<wkeDocumentReadyCallback>(r.function)(Handle(), r.param, &info);
  return 0;
}

int ScriptedView::RaiseLoadingFinish(const std::string& url, int result, const std::string& reason) {
  Registration& r = Registered(Notification::LoadingFinish);
  if (r.function == nullptr) return -1;
  TempString text(url);
  TempString why(reason);
  reinterpret_cast<wkeLoadingFinishCallback>(r.function)(Handle(), r.param, text.Handle(), result, why.Handle());
  return 0;
}

int ScriptedView::RaisePaintUpdated(int x, int y, int areaWidth, int areaHeight) {
  Registration& r = Registered(Notification::PaintUpdated);
  if (r.function == nullptr) return -1;
  if (paintDc == nullptr || paintWidth != width || paintHeight != height) {
    ReleasePaintSurface();
    paintDc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (paintDc != nullptr && width > 0 && height > 0) {
      paintBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &paintBits, nullptr, 0);
      if (paintBitmap != nullptr) previousBitmap = SelectObject(paintDc, paintBitmap);
    }
    paintWidth = width;
    paintHeight = height;
  }
  if (paintBits != nullptr) Paint(paintBits, 0);
  reinterpret_cast<wkePaintUpdatedCallback>(r.function)(Handle(), r.param, paintDc, x, y, areaWidth, areaHeight);
  return 0;
}

void ScriptedView::ReleasePaintSurface() {
  if (paintDc != nullptr && previousBitmap != nullptr) SelectObject(paintDc, previousBitmap);
  if (paintBitmap != nullptr) DeleteObject(paintBitmap);
  if (paintDc != nullptr) DeleteDC(paintDc);
  paintDc = nullptr;
  paintBitmap = nullptr;
  previousBitmap = nullptr;
  paintBits = nullptr;
}

ViewRegistry& ViewRegistry::Instance() {
  static ViewRegistry registry;
  return registry;
}

ScriptedView* ViewRegistry::Create() {
  std::lock_guard<std::mutex> hold(lock);
  views.push_back(std::make_unique<ScriptedView>(nextId++, GetCurrentThreadId()));
  return views.back().get();
}

void ViewRegistry::Destroy(wkeWebView view) {
  std::unique_ptr<ScriptedView> gone;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto found = std::find_if(views.begin(), views.end(),
                              [view](const auto& v) { return v->Handle() == view; });
    if (found == views.end()) return;
    gone = std::move(*found);
    views.erase(found);
  }
  // Destroyed outside the lock: its window may still receive messages meanwhile.
}

ScriptedView* ViewRegistry::Find(wkeWebView view) {
  if (view == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(lock);
  for (const auto& v : views)
    if (v->Handle() == view) return v.get();
  return nullptr;
}

int ViewRegistry::IdOf(wkeWebView view) {
  ScriptedView* found = Find(view);
  return found != nullptr ? found->id : 0;
}

int ViewRegistry::Count() {
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<int>(views.size());
}

ScriptedView* ViewRegistry::Last() {
  std::lock_guard<std::mutex> hold(lock);
  return views.empty() ? nullptr : views.back().get();
}

FixtureStore& FixtureStore::Instance() {
  static FixtureStore store;
  return store;
}

void FixtureStore::Reset() {
  pages.clear();
  answers.clear();
  caret = wkeRect{0, 0, 0, 0};
  cookie.reset();
  clicks.clear();
  settingsImage.clear();
}

std::optional<int> FixtureStore::Answer(const char* function) const {
  auto found = answers.find(function);
  if (found == answers.end()) return std::nullopt;
  return found->second;
}

const Fixture* FixtureStore::Page(const std::string& url) const {
  auto found = pages.find(url);
  return found == pages.end() ? nullptr : &found->second;
}

}  // namespace scripted
