#include "page_view.h"

#include <strings.h>

#include <algorithm>
#include <memory>

#include "chromium_engine.h"
#include "engine_strings.h"
#include "page_scripts.h"
#include "services/text_codec.h"
#include "win/gdi.h"

namespace wkechromium {

namespace {

// Console codes as the old engine numbered them: source 2 = script, 4 = console API;
// levels 1 log, 2 warning, 3 error, 4 debug, 5 info.
constexpr int kSourceScript = 2;
constexpr int kSourceConsole = 4;
constexpr int kFailedLoadFallbackMs = 3000;
// Without a new frame for this long a page has stopped moving (at 60 frames a second
// one comes every 17 ms).
constexpr int kSettledMs = 120;

int ConsoleLevel(const std::string& type) {
  if (type == "warning") return 2;
  if (type == "error" || type == "assert") return 3;
  if (type == "debug") return 4;
  if (type == "info") return 5;
  return 1;
}

std::string RemoteObjectText(const Json& object) {
  if (object.contains("value")) {
    const Json& v = object["value"];
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
  }
  if (object.contains("unserializableValue")) return object["unserializableValue"].get<std::string>();
  if (object.contains("description")) return object["description"].get<std::string>();
  return object.value("type", std::string("undefined"));
}

// The 1-based line of a 0-based "lineNumber" field; 0 when it is missing or no line
// number at all (a fraction, a negative or an out-of-range number is not read).
uint32_t OneBasedLine(const Json& object) {
  auto field = object.find("lineNumber");
  if (field == object.end() || !field->is_number_integer()) return 0;
  if (field->is_number_unsigned()) {
    uint64_t line = field->get<uint64_t>();
    return line < UINT32_MAX ? static_cast<uint32_t>(line) + 1 : 0;
  }
  int64_t line = field->get<int64_t>();
  return line >= 0 && line < int64_t{UINT32_MAX} ? static_cast<uint32_t>(line) + 1 : 0;
}

int NavigationTypeForReason(const std::string& reason) {
  if (reason == "anchorClick") return WKE_NAVIGATION_TYPE_LINKCLICK;
  if (reason == "formSubmissionGet" || reason == "formSubmissionPost") return WKE_NAVIGATION_TYPE_FORMSUBMITTE;
  if (reason == "reload") return WKE_NAVIGATION_TYPE_RELOAD;
  return WKE_NAVIGATION_TYPE_OTHER;
}

}  // namespace

PageView::PageView(ChromiumEngine& engine, wkeWebView handle, std::string targetId, std::string sessionId)
    : engine(engine), handle(handle), targetId(std::move(targetId)), sessionId(std::move(sessionId)) {
  inputCommands = InputQueue::Make([&engine, session = this->sessionId](const std::string& method, Json params,
                                                                       ReplyHandler then) {
    engine.Connection().Post(method, std::move(params), session, std::move(then));
  });
}

std::string PageView::TargetId() const {
  std::lock_guard<std::mutex> hold(idLock);
  return targetId;
}

std::string PageView::Session() const {
  std::lock_guard<std::mutex> hold(idLock);
  return sessionId;
}

void PageView::SetTarget(std::string newTarget, std::string newSession) {
  std::lock_guard<std::mutex> hold(idLock);
  targetId = std::move(newTarget);
  sessionId = std::move(newSession);
}

void PageView::SetHandler(Notification which, void* function, void* param) {
  std::lock_guard<std::mutex> hold(stateLock);
  handlers[which] = {function, param};
}

Handler PageView::HandlerFor(Notification which) {
  std::lock_guard<std::mutex> hold(stateLock);
  return handlers[which];
}

LoadingState PageView::Loading() {
  std::lock_guard<std::mutex> hold(stateLock);
  return state;
}

std::string PageView::Url() {
  std::lock_guard<std::mutex> hold(stateLock);
  return url;
}

std::u16string PageView::Title() {
  std::lock_guard<std::mutex> hold(stateLock);
  return title;
}

std::string PageView::ScriptWorldContext() {
  std::lock_guard<std::mutex> hold(stateLock);
  return scriptWorldContext;
}

void PageView::SetMainFrame(const std::string& frameId) {
  std::lock_guard<std::mutex> hold(stateLock);
  mainFrameId = frameId;
}

void PageView::SetPendingPost(std::string postUrl, std::string body) {
  std::lock_guard<std::mutex> hold(stateLock);
  pendingPostUrl = std::move(postUrl);
  pendingPostBody = std::move(body);
  hasPendingPost = true;
}

void PageView::Notify(Notification which, std::function<void(Handler)> call) {
  if (!HandlerFor(which).function) return;
  wkeWebView self = handle;
  ChromiumEngine* owner = &engine;
  NotificationQueue::Deliver(OwnerThread(), TaskKind::Notice, [owner, self, which, call] {
    auto view = owner->FindView(self);
    if (!view) return;
    Handler h = view->HandlerFor(which);
    if (h.function) call(h);
  });
}

void PageView::Ask(Notification which, std::function<void(Handler)> decide, std::function<void()> fallback) {
  Handler h = HandlerFor(which);
  if (!h.function) {
    fallback();
    return;
  }
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  wkeWebView self = handle;
  ChromiumEngine* owner = &engine;
  bool queued = NotificationQueue::Deliver(OwnerThread(), TaskKind::Answer, [owner, self, which, decide, claimed,
                                                                            fallback] {
    if (claimed->exchange(true)) return;
    auto view = owner->FindView(self);
    Handler current = view ? view->HandlerFor(which) : Handler{};
    if (current.function)
      decide(current);
    else
      fallback();
  });
  if (!queued) {
    claimed->store(true);
    fallback();
    return;
  }
  engine.AddDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ChromiumEngine::kAnswerBoundMs),
                     [claimed, fallback] {
                       if (!claimed->exchange(true)) fallback();
                     });
}

void PageView::OnEvent(const std::string& method, const Json& params) {
  if (method == "Page.screencastFrame") {
    OnScreencastFrame(params);
  } else if (method == "Page.frameStartedLoading") {
    std::string frameId = params.value("frameId", std::string());
    bool main;
    {
      std::lock_guard<std::mutex> hold(stateLock);
      main = mainFrameId.empty() || frameId == mainFrameId;
    }
    if (main) OnFrameStartedLoading();
  } else if (method == "Page.frameStoppedLoading") {
    std::string frameId = params.value("frameId", std::string());
    bool main;
    {
      std::lock_guard<std::mutex> hold(stateLock);
      main = frameId == mainFrameId;
    }
    if (main) OnFrameStoppedLoading();
  } else if (method == "Page.frameNavigated") {
    const Json& f = params.at("frame");
    if (f.contains("parentId")) return;
    SetMainFrame(f.value("id", std::string()));
    std::string address = f.value("url", std::string()) + f.value("urlFragment", std::string());
    if (address.rfind("chrome-error://", 0) == 0) {
      std::lock_guard<std::mutex> hold(stateLock);
      state.failed = true;
      if (state.failReason.empty()) state.failReason = "error page";
    }
    OnUrl(address);
  } else if (method == "Page.navigatedWithinDocument") {
    std::string frameId = params.value("frameId", std::string());
    bool main;
    {
      std::lock_guard<std::mutex> hold(stateLock);
      main = frameId == mainFrameId;
    }
    if (main) OnUrl(params.value("url", std::string()));
  } else if (method == "Page.domContentEventFired") {
    std::string address;
    {
      std::lock_guard<std::mutex> hold(stateLock);
      state.documentReady = true;
      address = url;
    }
    if (settingsTouched.load()) ApplyPageSettings();
    RefreshTitle();
    Notify(Notification::DocumentReady, [self = handle, address](Handler h) {
      ScopedEngineString u(services::Utf8ToUtf16(address));
      wkeDocumentReadyInfo info{u.Get(), reinterpret_cast<jsExecState>(self), reinterpret_cast<jsExecState>(self)};
      reinterpret_cast<wkeDocumentReadyCallback>(h.function)(self, h.param, &info);
    });
  } else if (method == "Page.javascriptDialogOpening") {
    OnDialog(params);
  } else if (method == "Fetch.requestPaused") {
    OnRequestPaused(params);
  } else if (method == "Page.frameRequestedNavigation") {
    std::string frameId = params.value("frameId", std::string());
    std::lock_guard<std::mutex> hold(stateLock);
    if (frameId == mainFrameId && !nextNavigationTypeSet)
      nextNavigationType = NavigationTypeForReason(params.value("reason", std::string()));
  } else if (method == "Page.windowOpen") {
    OnWindowOpen(params);
  } else if (method == "Runtime.executionContextCreated") {
    const Json& context = params.at("context");
    if (context.value("name", std::string()) != kScriptWorld) return;
    const Json aux = context.value("auxData", Json::object());
    std::string frameId = aux.is_object() ? aux.value("frameId", std::string()) : std::string();
    std::lock_guard<std::mutex> hold(stateLock);
    if (mainFrameId.empty() || frameId == mainFrameId) scriptWorldContext = context.value("uniqueId", std::string());
  } else if (method == "Runtime.executionContextDestroyed") {
    std::lock_guard<std::mutex> hold(stateLock);
    if (params.value("executionContextUniqueId", std::string()) == scriptWorldContext) scriptWorldContext.clear();
  } else if (method == "Runtime.executionContextsCleared") {
    std::lock_guard<std::mutex> hold(stateLock);
    scriptWorldContext.clear();
  } else if (method == "Runtime.bindingCalled") {
    if (params.value("name", std::string()) == kTitleBinding) OnTitle(services::Utf8ToUtf16(params.value("payload", std::string())));
  } else if (method == "Runtime.consoleAPICalled") {
    OnConsole(params);
  } else if (method == "Runtime.exceptionThrown") {
    OnException(params);
  }
}

void PageView::BeginLoad(int navigationType) {
  navigationSerial.fetch_add(1);
  std::lock_guard<std::mutex> hold(stateLock);
  state = LoadingState{};
  state.loading = true;
  nextNavigationType = navigationType;
  nextNavigationTypeSet = true;
}

void PageView::OnNavigateReply(uint64_t serial, bool ok, const Json& result, const std::string& error) {
  if (serial != navigationSerial.load()) return;
  std::string errorText = ok ? result.value("errorText", std::string()) : error;
  if (errorText.empty()) {
    if (ok && !result.contains("loaderId")) FinishLoading(WKE_LOADING_SUCCEEDED);  // same-document
    return;
  }
  if (errorText == "net::ERR_ABORTED") {
    FinishLoading(WKE_LOADING_CANCELED);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(stateLock);
    state.failed = true;
    state.failReason = errorText;
  }
  if (!engine.Connection().IsAlive()) {
    FinishLoading(WKE_LOADING_FAILED);  // Chromium is gone: no error page, no deadline
    return;
  }
  // The error page normally ends the load; if it does not come, the load still ends.
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  engine.AddDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kFailedLoadFallbackMs),
                     [owner, self, serial] {
                       auto view = owner->FindView(self);
                       if (view && view->NavigationSerial() == serial && view->Loading().loading)
                         view->FinishLoading(WKE_LOADING_FAILED);
                     });
}

void PageView::StartScreencast(bool restart) {
  if (restart) engine.Connection().Post("Page.stopScreencast", Json::object(), Session());
  engine.Connection().Post("Page.startScreencast",
                           {{"format", transparent.load() ? "png" : "jpeg"}, {"everyNthFrame", 1}}, Session());
}

void PageView::RequestStill() {
  int w = std::max(width.load(), 1), h = std::max(height.load(), 1);
  uint64_t moving = movingFrames.load();
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  engine.Connection().Post(
      "Page.captureScreenshot", {{"format", "png"}}, Session(), [owner, self, w, h, moving](const Reply& r) {
        auto view = owner->FindView(self);
        if (!view || !r.ok || std::max(view->width.load(), 1) != w || std::max(view->height.load(), 1) != h) return;
        // The page moved on while the still was taken: the still after that frame counts.
        if (view->movingFrames.load() != moving) return;
        if (auto data = r.result.find("data"); data != r.result.end() && data->is_string())
          view->frame.StoreBase64Png(data->get_ref<const std::string&>(), w, h);
      });
}

void PageView::ExpectSettling() {
  uint64_t moving = movingFrames.fetch_add(1) + 1;
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  engine.AddDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettledMs), [owner, self, moving] {
    auto view = owner->FindView(self);
    if (view && view->movingFrames.load() == moving) view->RequestStill();
  });
}

void PageView::RequestStillAfter(int delayMs) {
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  engine.AddDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), [owner, self] {
    if (auto view = owner->FindView(self)) view->RequestStill();
  });
}

void PageView::FailLoadInProgress() {
  if (Loading().loading) FinishLoading(WKE_LOADING_FAILED);
}

void PageView::OnPageGone(const std::string& session) {
  // A late report about the page this view had before it was made anew changes nothing.
  if (session != Session()) return;
  pageGone.store(true);
  engine.Connection().FailSession(session);
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (state.failReason.empty()) state.failReason = "page crashed";
  }
  FailLoadInProgress();
}

void PageView::OnFrameStartedLoading() {
  std::lock_guard<std::mutex> hold(stateLock);
  bool keepFailure = state.loading && state.failed;
  std::string reason = state.failReason;
  state = LoadingState{};
  state.loading = true;
  if (keepFailure) state.failed = true, state.failReason = reason;
}

void PageView::OnFrameStoppedLoading() {
  int result;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    result = state.canceled ? WKE_LOADING_CANCELED : state.failed ? WKE_LOADING_FAILED : WKE_LOADING_SUCCEEDED;
  }
  FinishLoading(result);
}

void PageView::FinishLoading(int result) {
  std::string address, reason;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (!state.loading && state.completed) return;
    state.loading = false;
    state.completed = true;
    state.failed = result == WKE_LOADING_FAILED;
    state.canceled = result == WKE_LOADING_CANCELED;
    state.succeeded = result == WKE_LOADING_SUCCEEDED;
    if (state.succeeded) state.documentReady = true;
    nextNavigationTypeSet = false;
    nextNavigationType = WKE_NAVIGATION_TYPE_OTHER;
    address = url;
    reason = state.failReason;
  }
  RefreshTitle();
  if (result == WKE_LOADING_SUCCEEDED && engine.Connection().IsAlive()) RequestStill();
  Notify(Notification::LoadingFinish, [self = handle, address, result, reason](Handler h) {
    ScopedEngineString u(services::Utf8ToUtf16(address));
    ScopedEngineString r(services::Utf8ToUtf16(reason));
    reinterpret_cast<wkeLoadingFinishCallback>(h.function)(self, h.param, u.Get(), result, r.Get());
  });
}

void PageView::OnUrl(const std::string& address) {
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (address == url) return;
    url = address;
  }
  Notify(Notification::UrlChanged, [self = handle, address](Handler h) {
    ScopedEngineString u(services::Utf8ToUtf16(address));
    reinterpret_cast<wkeURLChangedCallback>(h.function)(self, h.param, u.Get());
  });
}

void PageView::OnTargetInfo(const Json& info) {
  std::string targetTitle = info.value("title", std::string());
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (targetTitle == lastTargetTitle) return;
    lastTargetTitle = targetTitle;
  }
  RefreshTitle();
}

// The target's title falls back to the address for an untitled page, so the title
// is read from the document itself.
void PageView::RefreshTitle() {
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  engine.Connection().Post(
      "Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}}, Session(),
      [owner, self](const Reply& reply) {
        if (!reply.ok) return;
        const Json& value = reply.result.at("result");
        if (!value.contains("value") || !value["value"].is_string()) return;
        if (auto view = owner->FindView(self)) view->OnTitle(services::Utf8ToUtf16(value["value"].get<std::string>()));
      });
}

void PageView::OnTitle(const std::u16string& text) {
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (text == title) return;
    title = text;
  }
  Notify(Notification::TitleChanged, [self = handle, text](Handler h) {
    ScopedEngineString t(text);
    reinterpret_cast<wkeTitleChangedCallback>(h.function)(self, h.param, t.Get());
  });
}

void PageView::OnDialog(const Json& params) {
  std::string type = params.value("type", std::string());
  std::u16string message = services::Utf8ToUtf16(params.value("message", std::string()));
  std::u16string defaultText = services::Utf8ToUtf16(params.value("defaultPrompt", std::string()));
  ProtocolConnection* connection = &engine.Connection();
  std::string session = Session();
  auto answer = [connection, session](bool accept, const std::u16string& text) {
    Json p = {{"accept", accept}};
    if (accept) p["promptText"] = services::Utf16ToUtf8(text);
    connection->Post("Page.handleJavaScriptDialog", p, session);
  };
  wkeWebView self = handle;
  if (type == "alert") {
    Ask(Notification::AlertBox,
        [self, message, answer](Handler h) {
          ScopedEngineString m(message);
          reinterpret_cast<wkeAlertBoxCallback>(h.function)(self, h.param, m.Get());
          answer(true, {});
        },
        [answer] { answer(true, {}); });
  } else if (type == "confirm") {
    Ask(Notification::ConfirmBox,
        [self, message, answer](Handler h) {
          ScopedEngineString m(message);
          bool ok = reinterpret_cast<wkeConfirmBoxCallback>(h.function)(self, h.param, m.Get());
          answer(ok, {});
        },
        [answer] { answer(false, {}); });
  } else if (type == "prompt") {
    // The handler fills the reply string; its truth value says whether the prompt was
    // answered (true) or cancelled (false).
    Ask(Notification::PromptBox,
        [self, message, defaultText, answer](Handler h) {
          ScopedEngineString m(message), d(defaultText), r(defaultText);
          bool ok = reinterpret_cast<wkePromptBoxCallback>(h.function)(self, h.param, m.Get(), d.Get(), r.Get());
          answer(ok, EngineStrings::Read(r.Get()));
        },
        [answer] { answer(false, {}); });
  } else {
    answer(true, {});  // beforeunload: leave the page
  }
}

void PageView::OnRequestPaused(const Json& params) {
  ProtocolConnection* connection = &engine.Connection();
  std::string session = Session();
  std::string requestId = params.value("requestId", std::string());
  const Json& request = params.at("request");
  std::string requestUrl = request.value("url", std::string());
  std::string frameId = params.value("frameId", std::string());
  Json proceed = {{"requestId", requestId}};
  int navigationType;
  bool main;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    main = params.value("resourceType", std::string()) == "Document" && (mainFrameId.empty() || frameId == mainFrameId);
    navigationType = nextNavigationType;
    if (main && hasPendingPost && !params.contains("redirectedRequestId")) {
      // Page.navigate cannot post: the document request it starts is turned into the POST.
      hasPendingPost = false;
      Json headers = request.value("headers", Json::object());
      Json list = Json::array();
      bool typed = false;
      for (auto& [name, value] : headers.items()) {
        if (strcasecmp(name.c_str(), "Content-Type") == 0) typed = true;
        list.push_back({{"name", name}, {"value", value.is_string() ? value.get<std::string>() : value.dump()}});
      }
      if (!typed) list.push_back({{"name", "Content-Type"}, {"value", "application/x-www-form-urlencoded"}});
      proceed["method"] = "POST";
      proceed["postData"] = EncodeBase64(pendingPostBody);
      proceed["headers"] = list;
    }
  }
  if (!main) {
    connection->Post("Fetch.continueRequest", proceed, session);
    return;
  }
  auto allow = [connection, session, proceed] { connection->Post("Fetch.continueRequest", proceed, session); };
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  auto refuse = [connection, session, requestId, owner, self] {
    if (auto view = owner->FindView(self)) {
      std::lock_guard<std::mutex> hold(view->stateLock);
      view->state.canceled = true;
    }
    connection->Post("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}}, session);
  };
  std::u16string address = services::Utf8ToUtf16(requestUrl);
  Ask(Notification::Navigation,
      [self, navigationType, address, allow, refuse](Handler h) {
        ScopedEngineString u(address);
        bool go = reinterpret_cast<wkeNavigationCallback>(h.function)(self, h.param, navigationType, u.Get());
        if (go)
          allow();
        else
          refuse();
      },
      allow);
}

void PageView::OnWindowOpen(const Json& params) {
  std::string address = params.value("url", std::string());
  std::string name = params.value("windowName", std::string());
  wkeNewViewInfo info{};
  info.navigationType = WKE_NAVIGATION_TYPE_OTHER;
  info.x = info.y = 0;
  info.width = width.load();
  info.height = height.load();
  info.menuBarVisible = info.statusBarVisible = info.toolBarVisible = info.locationBarVisible = 1;
  info.scrollbarsVisible = info.resizable = 1;
  for (const auto& feature : params.value("windowFeatures", Json::array())) {
    std::string f = feature.is_string() ? feature.get<std::string>() : std::string();
    auto eq = f.find('=');
    std::string key = f.substr(0, eq), value = eq == std::string::npos ? "" : f.substr(eq + 1);
    if (key == "width") info.width = atoi(value.c_str());
    if (key == "height") info.height = atoi(value.c_str());
    if (key == "left") info.x = atoi(value.c_str());
    if (key == "top") info.y = atoi(value.c_str());
  }
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  // The popup's own target is closed by the engine; the page opens where the handler
  // says: in the view it answers, or nowhere.
  Ask(Notification::CreateView,
      [owner, self, address, name, info](Handler h) mutable {
        ScopedEngineString u(services::Utf8ToUtf16(address)), t(services::Utf8ToUtf16(name));
        info.url = u.Get();
        info.target = t.Get();
        wkeWebView chosen = reinterpret_cast<wkeCreateViewCallback>(h.function)(self, h.param, &info);
        if (auto view = owner->FindView(chosen)) owner->Navigate(view, address, WKE_NAVIGATION_TYPE_OTHER);
      },
      [] {});
}

void PageView::OnConsole(const Json& params) {
  std::string text;
  for (const auto& arg : params.value("args", Json::array())) {
    if (!text.empty()) text += ' ';
    text += RemoteObjectText(arg);
  }
  std::string source;
  uint32_t line = 0;
  if (params.contains("stackTrace")) {
    const Json& frames = params["stackTrace"].value("callFrames", Json::array());
    if (!frames.empty()) {
      source = frames[0].value("url", std::string());
      if (frames[0].is_object()) line = OneBasedLine(frames[0]);
    }
  }
  int level = ConsoleLevel(params.value("type", std::string()));
  Notify(Notification::ConsoleMessage, [self = handle, text, source, line, level](Handler h) {
    ScopedEngineString m(services::Utf8ToUtf16(text)), u(services::Utf8ToUtf16(source));
    wkeConsoleMessage record{kSourceConsole, 0, level, m.Get(), u.Get(), line};
    reinterpret_cast<wkeConsoleMessageCallback>(h.function)(self, h.param, &record);
  });
}

void PageView::OnException(const Json& params) {
  const Json& details = params.at("exceptionDetails");
  std::string text = details.value("text", std::string());
  if (details.contains("exception")) text += " " + RemoteObjectText(details["exception"]);
  std::string source = details.value("url", std::string());
  uint32_t line = OneBasedLine(details);
  Notify(Notification::ConsoleMessage, [self = handle, text, source, line](Handler h) {
    ScopedEngineString m(services::Utf8ToUtf16(text)), u(services::Utf8ToUtf16(source));
    wkeConsoleMessage record{kSourceScript, 0, 3, m.Get(), u.Get(), line};
    reinterpret_cast<wkeConsoleMessageCallback>(h.function)(self, h.param, &record);
  });
}

void PageView::OnScreencastFrame(const Json& params) {
  // Acknowledged at once: Chromium makes the next frame while this one is decoded.
  engine.Connection().Post("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", Json(0))}}, Session());
  const Json& data = params.at("data");
  if (!data.is_string()) return;
  const std::string& image = data.get_ref<const std::string&>();
  // A frame like the one before changes nothing (a still brings one, for instance);
  // nor may it replace the exact still that followed that one.
  if (image == lastScreencastData) return;
  if (!frame.StoreBase64Image(image, std::max(width.load(), 1), std::max(height.load(), 1))) return;
  lastScreencastData = image;
  if (IsBase64Jpeg(image)) ExpectSettling();
  if (!transparent.load() || !HandlerFor(Notification::PaintUpdated).function) return;
  if (paintPending.exchange(true)) return;  // one paint notice at a time; it shows the newest image
  ChromiumEngine* owner = &engine;
  wkeWebView self = handle;
  NotificationQueue::Deliver(OwnerThread(), TaskKind::Notice, [owner, self] {
    auto view = owner->FindView(self);
    if (!view) return;
    view->paintPending.store(false);
    Handler h = view->HandlerFor(Notification::PaintUpdated);
    if (!h.function) return;
    int w = view->width.load(), hgt = view->height.load();
    if (w <= 0 || hgt <= 0) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -hgt, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
      HGDIOBJ previous = SelectObject(dc, bitmap);
      view->frame.CopyTo(bits, w, hgt, 0, 0, false);
      reinterpret_cast<wkePaintUpdatedCallback>(h.function)(self, h.param, dc, 0, 0, w, hgt);
      SelectObject(dc, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
  });
}

void PageView::ApplyPageSettings() {
  std::string script = "(() => { const z = " + std::to_string(zoomFactor.load()) +
                       "; if (document.documentElement) document.documentElement.style.zoom = (z === 1 ? '' : z);"
                       " for (const m of document.querySelectorAll('audio, video')) m.volume = Math.min(1, Math.max(0, " +
                       std::to_string(mediaVolume.load()) + "));" + " document.designMode = '" +
                       (editable.load() ? "on" : "off") + "'; })()";
  engine.Connection().Post("Runtime.evaluate", {{"expression", script}}, Session());
}

}  // namespace wkechromium
