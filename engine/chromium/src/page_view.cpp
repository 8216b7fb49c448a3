/*
 * Implements one view. SetUp readies the page's session, and OnEvent routes the reader thread's
 * protocol events through a fixed table to handlers that pass each one to the load tracker, the
 * frame policy or the notifier. The other methods carry out the program's operations as protocol
 * commands: Post sends without waiting, while Call and Evaluate wait for the reply. Replies and
 * deadlines that may arrive after the view is gone reach it through a weak pointer. Answers the
 * page waits for (dialogs, paused requests) hold the session itself, so they can still be sent.
 */
#include "page_view.h"

#include <unordered_map>

#include "dropped_work.h"
#include "page_scripts.h"
#include "services/text_codec.h"

namespace wkechromium {

namespace {

// How long a failed navigation waits for its error page to end the load before the load is ended
// as failed anyway.
constexpr int kFailedLoadFallbackMs = 3000;
// The bound on RunScript's evaluation; once it passes, the script's execution is terminated.
constexpr int kScriptTimeoutMs = 20000;

}  // namespace

std::shared_ptr<PageView> PageView::Make(ProtocolConnection& connection, PageHost& host, wkeWebView handle,
                                         std::string targetId, std::string sessionId, DeviceScale scale) {
  // The constructor is private, so the shared pointer is built with new; the input gets the view
  // only once a shared pointer owns it.
  std::shared_ptr<PageView> view(new PageView(connection, host, handle, std::move(targetId), std::move(sessionId), scale));
  view->input.SetEditor(view);
  return view;
}

// Members are built in declaration order, so session, notifier and frames exist before frames,
// resizes and input take them; reordering the declarations would hand those parts unbuilt members.
PageView::PageView(ProtocolConnection& connection, PageHost& host, wkeWebView handle, std::string targetId,
                   std::string sessionId, DeviceScale scale)
    : handle(handle),
      host(host),
      session(std::make_shared<ViewSession>(connection, std::move(targetId), std::move(sessionId))),
      notifier(ViewNotifier::Make(handle, host)),
      frames(FramePolicy::Make(session, host, notifier, scale)),
      resizes(session, frames),
      input(session, frames) {}

// The page's content-security policy stays in force: every script of the engine and
// the program runs through the DevTools protocol or in the engine's own world, which
// the page's policy does not govern (demo site test demo_site_strict_csp).
bool PageView::SetUp() {
  // Commands of one session run in order: send them all, then wait for the last.
  session->Post("Page.enable");
  session->Post("Inspector.enable");
  session->Post("Runtime.enable");
  // The binding exists only in contexts named kScriptWorld, where the click script calls it.
  session->Post("Runtime.addBinding", {{"name", std::string(kTitleBinding)}, {"executionContextName", kScriptWorld}});
  // runImmediately also runs the script in the document already loaded, not just in later ones.
  session->Post("Page.addScriptToEvaluateOnNewDocument",
                {{"source", std::string(kClickRestorationScript)}, {"worldName", kScriptWorld},
                 {"runImmediately", true}});
  session->Post("Page.addScriptToEvaluateOnNewDocument",
                {{"source", std::string(kClipboardScript)}, {"worldName", kScriptWorld}, {"runImmediately", true}});
  // Only document requests are paused, at the request stage; OnRequestPaused lets everything else
  // through at once.
  Json pattern = {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}};
  Json fetch = Json::object();
  fetch["patterns"] = Json::array({pattern});
  session->Post("Fetch.enable", fetch);
  session->Post("Emulation.setFocusEmulationEnabled", {{"enabled", true}});
  frames->SendDeviceMetrics();
  frames->StartScreencast(false);
  // A Call waits for its reply, and commands run in order, so this reply also marks the end of
  // every Post above.
  Reply tree = session->Call("Page.getFrameTree");
  if (!tree.ok) return false;
  try {
    // at() throws on a missing frameTree or frame, while a missing id only gives an empty string.
    SetMainFrame(tree.result.at("frameTree").at("frame").value("id", std::string()));
  } catch (...) {
    SayDropped("a frame tree of another shape (no view rather than a half-made one)");
    return false;
  }
  // A page made anew for a transparent view is transparent too.
  if (frames->Transparent())
    session->Post("Emulation.setDefaultBackgroundColorOverride",
                  {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}});
  return true;
}

PageView::EventRoute PageView::RouteFor(const std::string& method) {
  // Built once on first use. A method not listed, screencast frames included, gets nullptr and is
  // ignored by OnEvent.
  static const std::unordered_map<std::string, EventRoute> kRoutes = {
      {"Page.frameStartedLoading", &PageView::OnFrameStartedLoading},
      {"Page.frameStoppedLoading", &PageView::OnFrameStoppedLoading},
      {"Page.frameNavigated", &PageView::OnFrameNavigated},
      {"Page.navigatedWithinDocument", &PageView::OnNavigatedWithinDocument},
      {"Page.domContentEventFired", &PageView::OnDocumentReady},
      {"Page.javascriptDialogOpening", &PageView::OnDialog},
      {"Fetch.requestPaused", &PageView::OnRequestPaused},
      {"Page.frameRequestedNavigation", &PageView::OnNavigationRequested},
      {"Page.windowOpen", &PageView::OnWindowOpen},
      {"Runtime.executionContextCreated", &PageView::OnContextCreated},
      {"Runtime.executionContextDestroyed", &PageView::OnContextDestroyed},
      {"Runtime.executionContextsCleared", &PageView::OnContextsCleared},
      {"Runtime.bindingCalled", &PageView::OnBindingCalled},
      {"Runtime.consoleAPICalled", &PageView::OnConsole},
      {"Runtime.exceptionThrown", &PageView::OnException},
  };
  auto found = kRoutes.find(method);
  return found == kRoutes.end() ? nullptr : found->second;
}

void PageView::OnEvent(const std::string& method, const Json& params) {
  if (EventRoute route = RouteFor(method)) (this->*route)(params);
}

void PageView::OnFrameStartedLoading(const Json& params) {
  loads.FrameStartedLoading(params.value("frameId", std::string()));
}

void PageView::OnFrameStoppedLoading(const Json& params) {
  LoadFinished(loads.FrameStoppedLoading(params.value("frameId", std::string())));
}

void PageView::OnFrameNavigated(const Json& params) {
  const Json& f = params.at("frame");
  // A frame with a parent is a subframe; only the top frame's address is tracked.
  if (f.contains("parentId")) return;
  std::string address = f.value("url", std::string()) + f.value("urlFragment", std::string());
  if (auto changed = loads.MainFrameNavigated(f.value("id", std::string()), address)) notifier->UrlChanged(*changed);
}

void PageView::OnNavigatedWithinDocument(const Json& params) {
  if (auto changed = loads.NavigatedWithinDocument(params.value("frameId", std::string()),
                                                   params.value("url", std::string())))
    notifier->UrlChanged(*changed);
}

void PageView::OnDocumentReady(const Json&) {
  std::string address = loads.DocumentReady();
  // Settings are applied before the title is read and the program is told, so its callback sees
  // the document with them in force.
  if (settings.Touched()) ApplyPageSettings();
  RefreshTitle();
  notifier->DocumentReady(address);
}

void PageView::OnNavigationRequested(const Json& params) {
  loads.NavigationRequested(params.value("frameId", std::string()), params.value("reason", std::string()));
}

void PageView::OnContextCreated(const Json& params) {
  const Json& context = params.at("context");
  // Only the engine's own world is tracked; the page's contexts are ignored.
  if (context.value("name", std::string()) != kScriptWorld) return;
  const Json aux = context.value("auxData", Json::object());
  std::string frameId = aux.is_object() ? aux.value("frameId", std::string()) : std::string();
  loads.ScriptWorldCreated(frameId, context.value("uniqueId", std::string()));
}

void PageView::OnContextDestroyed(const Json& params) {
  loads.ScriptWorldDestroyed(params.value("executionContextUniqueId", std::string()));
}

void PageView::OnContextsCleared(const Json&) { loads.ScriptWorldsCleared(); }

void PageView::OnBindingCalled(const Json& params) {
  // The binding's payload is the title text the click script reported.
  if (params.value("name", std::string()) == kTitleBinding) OnTitle(services::Utf8ToUtf16(params.value("payload", std::string())));
}

void PageView::OnConsole(const Json& params) { notifier->ConsoleMessage(ConsoleEntryOfCall(params)); }

void PageView::OnException(const Json& params) { notifier->ConsoleMessage(ConsoleEntryOfException(params)); }

void PageView::OnNavigateReply(uint64_t serial, bool ok, const Json& result, const std::string& error) {
  // A protocol-level failure gives its error text; otherwise Page.navigate's errorText is used. A
  // reply without a loaderId is a same-document navigation.
  std::string errorText = ok ? result.value("errorText", std::string()) : error;
  bool sameDocument = ok && !result.contains("loaderId");
  if (auto end = loads.NavigateAnswered(serial, errorText, sameDocument)) return LoadFinished(end);
  // Nothing more to do when there is no error, or when the tracker does not wait for an error page
  // for this serial.
  if (errorText.empty() || !loads.AwaitsErrorPage(serial)) return;
  if (!session->IsAlive()) return LoadFinished(loads.Finish(WKE_LOADING_FAILED));  // no error page, no deadline
  // The error page normally ends the load; if it does not come, the load still ends.
  std::weak_ptr<PageView> weak = weak_from_this();
  host.After(kFailedLoadFallbackMs, [weak, serial] {
    // Taken after 3000 ms; when the load already ended, the tracker presumably answers nothing,
    // and LoadFinished ignores an empty end.
    if (auto self = weak.lock()) self->LoadFinished(self->loads.FailIfStillLoading(serial));
  });
}

void PageView::FailLoadInProgress() { LoadFinished(loads.FailInProgress()); }

void PageView::OnPageGone(const std::string& gone) {
  // A late report about the page this view had before it was made anew changes nothing.
  if (gone != Session()) return;
  // The flag is set before the session is failed, so any call that fails because of it can already
  // see the page as gone.
  pageGone.store(true);
  session->Connection().FailSession(gone);
  loads.PageGone();
  FailLoadInProgress();
}

void PageView::LoadFinished(const std::optional<LoadEnd>& end) {
  if (!end) return;
  RefreshTitle();
  // A still is requested only for a success on a live session.
  if (end->result == WKE_LOADING_SUCCEEDED && session->IsAlive()) frames->RequestStill();
  notifier->LoadingFinished(end->url, end->result, end->reason);
}

void PageView::OnTargetInfo(const Json& info) {
  if (loads.TargetTitleChanged(info.value("title", std::string()))) RefreshTitle();
}

// The target's title falls back to the address for an untitled page, so the title
// is read from the document itself.
void PageView::RefreshTitle() {
  std::weak_ptr<PageView> weak = weak_from_this();
  // Asynchronous: the title arrives later through OnTitle, and a reply without a string value, or
  // one that comes after the view is gone, is dropped.
  session->Post("Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}},
                [weak](const Reply& reply) {
                  if (!reply.ok) return;
                  const Json& value = reply.result.at("result");
                  if (!value.contains("value") || !value["value"].is_string()) return;
                  if (auto self = weak.lock()) self->OnTitle(services::Utf8ToUtf16(value["value"].get<std::string>()));
                });
}

void PageView::OnTitle(const std::u16string& text) {
  // The program is told only when the tracker answers a title.
  if (auto changed = loads.Titled(text)) notifier->TitleChanged(*changed);
}

void PageView::OnDialog(const Json& params) {
  std::string type = params.value("type", std::string());
  std::u16string message = services::Utf8ToUtf16(params.value("message", std::string()));
  // The answer holds the session, not the view, so the page's dialog is still answered if the view
  // goes away first.
  std::shared_ptr<ViewSession> dialogSession = session;
  auto answer = [dialogSession](bool accept, const std::u16string& text) {
    Json p = {{"accept", accept}};
    // promptText is sent only with an accepted dialog.
    if (accept) p["promptText"] = services::Utf16ToUtf8(text);
    dialogSession->Post("Page.handleJavaScriptDialog", p);
  };
  if (type == "alert")
    notifier->Alert(message, [answer] { answer(true, {}); });
  else if (type == "confirm")
    notifier->Confirm(message, [answer](bool ok) { answer(ok, {}); });
  else if (type == "prompt")
    notifier->Prompt(message, services::Utf8ToUtf16(params.value("defaultPrompt", std::string())), answer);
  else
    answer(true, {});  // beforeunload: leave the page
}

void PageView::OnRequestPaused(const Json& params) {
  std::string requestId = params.value("requestId", std::string());
  const Json& request = params.at("request");
  // Only a document request in the main frame goes to the navigation handler; every other request
  // continues unchanged.
  bool main = params.value("resourceType", std::string()) == "Document" &&
              loads.InMainFrame(params.value("frameId", std::string()));
  std::shared_ptr<ViewSession> requestSession = session;
  if (!main) {
    requestSession->Post("Fetch.continueRequest", {{"requestId", requestId}});
    return;
  }
  Json proceed = {{"requestId", requestId}};
  // The pending POST is taken, and so used once, by the first request of a navigation; redirected
  // requests carry no body.
  if (!params.contains("redirectedRequestId"))
    if (auto body = pendingPost.Take()) proceed = ContinueAsPost(requestId, request, *body);
  std::weak_ptr<PageView> weak = weak_from_this();
  notifier->Navigation(loads.NextNavigationType(), services::Utf8ToUtf16(request.value("url", std::string())),
                       [requestSession, proceed, requestId, weak](bool go) {
                         if (go) {
                           requestSession->Post("Fetch.continueRequest", proceed);
                           return;
                         }
                         // On refusal the tracker is cancelled only if the view still exists, but
                         // the request is failed either way, so the page is not left paused.
                         if (auto self = weak.lock()) self->loads.Cancel();
                         requestSession->Post("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}});
                       });
}

void PageView::OnWindowOpen(const Json& params) {
  WindowOpenRequest request = WindowOpenRequestOf(params, frames->Width(), frames->Height());
  // The popup's own target is closed by the engine; the page opens where the handler
  // says: in the view it answers, or nowhere.
  PageHost* opener = &host;
  // The host is held by a raw pointer and the address by copy; a null answer opens nothing.
  notifier->CreateView(request, [opener, url = request.url](wkeWebView chosen) {
    if (chosen) opener->OpenInView(chosen, url);
  });
}

void PageView::Paint(void* bits, int pitch) {
  resizes.AwaitNewPicture(IsPageGone());
  // The last argument is 0 for a transparent view and 0xFFFFFFFF otherwise.
  frames->Frame().CopyTo(bits, frames->Width(), frames->Height(), pitch, frames->Transparent() ? 0x00000000u : 0xFFFFFFFFu);
}

void PageView::ApplyPageSettings() { session->Post("Runtime.evaluate", {{"expression", settings.ApplyScript()}}); }

void PageView::SetTransparent(bool transparent) {
  const bool changed = frames->SetTransparent(transparent);
  Json params = Json::object();
  // Empty parameters clear the background override.
  if (transparent) params["color"] = {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}};
  session->Call("Emulation.setDefaultBackgroundColorOverride", params);
  // Frames with alpha for a transparent view, JPEG again for an opaque one.
  if (changed) {
    frames->StartScreencast(true);
    frames->RequestStill();
  }
}

void PageView::SetUserAgent(const std::string& userAgent) {
  session->Call("Emulation.setUserAgentOverride", {{"userAgent", userAgent}});
}

void PageView::StopLoading() { session->Call("Page.stopLoading"); }

void PageView::Reload() {
  uint64_t serial = BeginLoad(WKE_NAVIGATION_TYPE_RELOAD);
  std::weak_ptr<PageView> weak = weak_from_this();
  // Only a failed reply is handled here; a successful reload ends through the frame events.
  session->Post("Page.reload", Json::object(), [weak, serial](const Reply& reply) {
    if (auto alive = weak.lock(); alive && !reply.ok) alive->OnNavigateReply(serial, false, reply.result, reply.error);
  });
}

std::u16string PageView::DocumentTitle() {
  // Without Chromium, or with the page's renderer gone, there is no document.
  if (!session->IsAlive() || IsPageGone()) return {};
  // Evaluate waits for the answer; a value that is not a string falls back to the tracker's title.
  Json title = session->Evaluate("document.title");
  return title.is_string() ? services::Utf8ToUtf16(title.get<std::string>()) : loads.Title();
}

bool PageView::MoveInHistory(int step, HistoryMove move) {
  // The history as Chromium keeps it: the index of the current entry and the entry ids.
  Reply r = session->Call("Page.getNavigationHistory");
  if (!r.ok) return false;
  const int current = r.result.value("currentIndex", -1);
  std::vector<int> ids;
  for (const auto& e : r.result.value("entries", Json::array())) ids.push_back(e.value("id", 0));
  const int entries = static_cast<int>(ids.size());
  const int target = current + step;
  // For example, with 3 entries and current 1, a step of -1 gives target 0, which is valid, while
  // a step of 2 gives 3, which is out of range and answers false.
  if (current < 0 || current >= entries || target < 0 || target >= entries) return false;
  if (move == HistoryMove::Check) return true;
  // The load is begun before the move, so the failure below can end it by its serial.
  uint64_t serial = BeginLoad(WKE_NAVIGATION_TYPE_BACKFORWARD);
  Reply moved = session->Call("Page.navigateToHistoryEntry", {{"entryId", ids[target]}});
  if (!moved.ok) OnNavigateReply(serial, false, moved.result, moved.error);
  return moved.ok;
}

std::u16string PageView::Cookies() {
  std::string url = loads.Url();
  Json params = Json::object();
  // Without an address, the urls filter is left out.
  if (!url.empty()) params["urls"] = Json::array({url});
  Reply r = session->Call("Network.getCookies", params);
  std::string text;
  if (r.ok)
    for (const auto& c : r.result.value("cookies", Json::array())) {
      if (!text.empty()) text += "; ";
      // For example, cookies a=1 and b=2 give "a=1; b=2"; a failed call gives an empty text.
      text += c.value("name", std::string()) + "=" + c.value("value", std::string());
    }
  return services::Utf8ToUtf16(text);
}

void PageView::SetCookiesEnabled(bool enabled) {
  settings.SetCookiesEnabled(enabled);
  session->Call("Emulation.setDocumentCookieDisabled", {{"disabled", !enabled}});
}

void PageView::SetMediaVolume(float volume) {
  settings.SetMediaVolume(volume);
  // Applied now to the current document; Touched makes OnDocumentReady apply it again to each new
  // one.
  ApplyPageSettings();
}

void PageView::SetZoomFactor(float factor) {
  settings.SetZoomFactor(factor);
  ApplyPageSettings();
}

void PageView::SetEditable(bool editable) {
  settings.SetEditable(editable);
  ApplyPageSettings();
}

int PageView::ContentSize(const char* axis) {
  Reply r = session->Call("Page.getLayoutMetrics");
  if (!r.ok) return 0;
  // In the view's pixels, as its size is given (the older contentSize already is).
  if (r.result.contains("cssContentSize"))
    return frames->Scale().ToDevice(r.result["cssContentSize"].value(axis, 0.0));
  // Rounded half up; for example, 799.6 gives 800.
  return static_cast<int>(r.result["contentSize"].value(axis, 0.0) + 0.5);
}

std::optional<ScriptValue> PageView::RunScript(const std::string& scriptUtf8) {
  Reply r = session->Call("Runtime.evaluate",
                          {{"expression", WrapForValue(scriptUtf8)}, {"returnByValue", true}, {"userGesture", true}},
                          kScriptTimeoutMs);
  if (!r.ok) {
    // A script that never ends would hold the page: stop it.
    if (r.error == "timed out") session->Post("Runtime.terminateExecution");
    return std::nullopt;
  }
  ScriptValue result{u"undefined", 0};
  const Json& value = r.result.at("result");
  // Any other shape, or an exception, leaves the result at ["undefined", 0]; each half of the pair
  // is taken only when its type fits.
  if (!r.result.contains("exceptionDetails") && value.contains("value") && value["value"].is_array() &&
      value["value"].size() == 2) {
    const Json& pair = value["value"];
    if (pair[0].is_string()) result.text = services::Utf8ToUtf16(pair[0].get<std::string>());
    if (pair[1].is_number_integer()) result.integer = pair[1].get<int32_t>();
  }
  return result;
}

}  // namespace wkechromium
