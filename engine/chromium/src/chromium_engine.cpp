#include "chromium_engine.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_map>

#include "chromium_executable.h"
#include "dropped_work.h"
#include "notification_queue.h"
#include "services/diagnostics.h"
#include "services/process_end.h"

namespace wkechromium {

namespace {

constexpr int kReaderTickMs = 100;
constexpr int kStartTimeoutMs = 30000;
constexpr int kEndSettleMs = 2000;
ChromiumEngine* instance = nullptr;
std::mutex instanceLock;  // guards instance

}  // namespace

ChromiumEngine& ChromiumEngine::Instance() {
  std::lock_guard<std::mutex> hold(instanceLock);
  if (!instance) instance = new ChromiumEngine();
  return *instance;
}

void ChromiumEngine::ShutdownInstance() {
  std::lock_guard<std::mutex> hold(instanceLock);
  if (instance) instance->Shutdown();
}

void ChromiumEngine::EndWithModule() noexcept {
  services::RemoveEndCleanup(ShutdownInstance);
  try {
    ShutdownInstance();
  } catch (...) {
    SayDropped("the rest of the engine's end as the module was unloaded");
  }
}

ChromiumEngine::~ChromiumEngine() { Shutdown(); }

bool ChromiumEngine::Start(const void* settingsImage) {
  std::lock_guard<std::mutex> hold(startLock);
  if (started) return connection.IsAlive();
  started = true;
  // Registered after every library the program has loaded, so it runs at exit before
  // their static destructors, while the reader thread may still use them.
  atexit(ShutdownInstance);
  // However the program ends (its orderly end leaves with _exit, the close button
  // kills it, an end signal), Chromium and its profile go first.
  services::AddEndCleanup(ShutdownInstance);
  return Launch(settingsImage);
}

bool ChromiumEngine::Launch(const void* settingsImage) {
  if (!process.MakeProfileFolder()) {
    connection.OnClosed();
    return false;
  }
  // The sandbox stays on unless the operator's setting switches it off; that is said.
  const bool noSandbox = NoSandboxAsked();
  if (noSandbox) services::DiagnosticOutput("PROMO_CHROMIUM_NO_SANDBOX=1: Chromium runs without its sandbox");
  scale = DeviceScale::OfDisplay();
  LaunchOptions options = MakeLaunchOptions(settingsImage, process.ProfileFolder(), noSandbox, scale);
  const std::string executable = options.executable;
  // Said once, on the program's diagnostic output: without it a missing Chromium only
  // shows as an empty browser.
  if (!IsExecutableFile(executable)) {
    services::DiagnosticOutput("Chromium could not be started: " + executable +
                               " is missing or not executable (PROMO_CHROMIUM names it)");
    // The program names this cause to the user, with what to do.
    services::ReportStopCause(services::StopCause::NoBrowserFound);
    process.RemoveProfileFolder();
    connection.OnClosed();
    return false;
  }
  // The reader thread forks Chromium itself: the child's death signal is tied to the
  // thread that forked it, and the reader lives as long as the engine.
  if (!LaunchReader([this, options] { return process.Start(options); })) return false;
  if (Greet()) return true;
  // Gone before it answered: how it ended, and in its own words why. (A call can fail
  // on the closed pipe a moment before the reader has seen its end.)
  std::string line = "Chromium could not be started: " + executable;
  services::StopDetail seen;
  auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndSettleMs);
  while (connection.IsAlive() && std::chrono::steady_clock::now() < settle)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!connection.IsAlive()) {
    if (reader.joinable()) reader.join();  // it reaps the child
    ChromiumProcess::Ending ending = process.HowItEnded();
    seen.exitCode = ending.exitCode;
    seen.signal = ending.signal;
    if (ending.exitCode >= 0)
      line += " ended with exit code " + std::to_string(ending.exitCode) + " before it answered";
    else if (ending.signal > 0)
      line += " ended by signal " + std::to_string(ending.signal) + " before it answered";
    else
      line += " ended before it answered";
  } else {
    line += " did not answer";
  }
  seen.said = process.TakeOutput();
  line += seen.said.empty() ? "; it said nothing" : "; it said: " + seen.said;
  services::DiagnosticOutput(line);
  // The program names this cause to the user, with what was seen and what to do.
  services::ReportStopCause(services::StopCause::BrowserDidNotAnswer, seen);
  return false;
}

bool ChromiumEngine::StartOnPipe(int commandFd, int replyFd) {
  std::lock_guard<std::mutex> hold(startLock);
  if (started) return connection.IsAlive();
  started = true;
  if (!LaunchReader([this, commandFd, replyFd] {
        pipe.Attach(commandFd, replyFd);
        return true;
      }))
    return false;
  if (Greet()) return true;
  services::DiagnosticOutput("the browser on the pipe did not answer");
  return false;
}

bool ChromiumEngine::LaunchReader(std::function<bool()> launch) {
  connection.SetEventHandler(
      [this](const std::string& method, const Json& params, const std::string& session) {
        OnEvent(method, params, session);
      });
  connection.SetFrameHandler([this](std::string_view image, const Json& params, const std::string& session) {
    if (std::shared_ptr<PageView> view = views.BySession(session)) view->OnScreencastFrame(image, params);
  });
  std::promise<bool> launched;
  auto launchedFuture = launched.get_future();
  reader = std::thread(&ChromiumEngine::ReaderMain, this, std::move(launch), &launched);
  if (!launchedFuture.get()) {
    reader.join();
    connection.OnClosed();
    return false;
  }
  return true;
}

bool ChromiumEngine::Greet() {
  Reply version = connection.Call("Browser.getVersion", Json::object(), {}, kStartTimeoutMs);
  if (!version.ok) return false;
  connection.Call("Target.setDiscoverTargets", {{"discover", true}});
  // No page writes a file anywhere: every download is refused, for every context.
  connection.Call("Browser.setDownloadBehavior", {{"behavior", "deny"}});
  // The tab Chromium opens at start is kept for the first view (its renderer is up
  // by the time the program asks for a view); any other is closed.
  Reply targets = connection.Call("Target.getTargets", Json::object());
  try {
    if (targets.ok)
      for (const auto& info : targets.result.value("targetInfos", Json::array())) {
        if (info.value("type", std::string()) != "page") continue;
        std::string id = info.value("targetId", std::string());
        std::lock_guard<std::mutex> hold(firstTabLock);
        if (firstTab.empty())
          firstTab = id;
        else
          connection.Post("Target.closeTarget", {{"targetId", id}});
      }
  } catch (...) {
    // A list of another shape: no tab is kept, nothing else changes.
    SayDropped("the list of Chromium's first tabs (no tab is kept for the first view)");
  }
  return connection.IsAlive();
}

void ChromiumEngine::ReaderMain(std::function<bool()> launch, std::promise<bool>* launched) {
  bool ok = false;
  try {
    ok = launch();
  } catch (...) {
    SayDropped("the start of Chromium");
    ok = false;
  }
  if (ok && process.Pid() > 0) pipe.Attach(process.CommandFd(), process.ReplyFd());
  launched->set_value(ok);
  if (!ok) return;
  // Nothing thrown here may end the thread (and with it the program): the reader
  // contains what its messages throw, and whatever is left is caught below.
  try {
    pipe.RunReader([this](std::string_view message) { connection.OnMessage(message); },
                   [this] { deadlines.RunDue(std::chrono::steady_clock::now()); }, kReaderTickMs);
  } catch (...) {
    SayDropped("the rest of the pipe's reading (Chromium counts as gone)");
  }
  try {
    EndOfChromium();
  } catch (...) {
    SayDropped("the rest of the clean-up after Chromium's end");
  }
}

void ChromiumEngine::EndOfChromium() {
  connection.OnClosed();
  // Chromium has gone (or its pipe has): what is left of it, and its profile, go now.
  if (process.Pid() > 0) process.EndChild();
  // Everything still waiting for an answer from the owner thread gets its default now.
  deadlines.RunAll();
  // Loads that were under way can never finish now: they end as failed, so that no
  // view says it is loading for ever.
  for (auto& view : views.All()) view->FailLoadInProgress();
}

void ChromiumEngine::Shutdown() {
  views.Clear();
  pipe.Close();
  if (reader.joinable()) reader.join();
  process.Stop();
  NotificationQueue::DropTasks();
}

void ChromiumEngine::AddDeadline(std::chrono::steady_clock::time_point when, std::function<void()> action) {
  deadlines.Add(when, std::move(action));
}

ChromiumEngine::BrowserEventRoute ChromiumEngine::RouteFor(const std::string& method) {
  static const std::unordered_map<std::string, BrowserEventRoute> kRoutes = {
      {"Target.targetCrashed", &ChromiumEngine::OnTargetGone},
      {"Target.detachedFromTarget", &ChromiumEngine::OnTargetGone},
      {"Target.targetInfoChanged", &ChromiumEngine::OnTargetInfoChanged},
      {"Target.targetCreated", &ChromiumEngine::OnTargetCreated},
  };
  auto found = kRoutes.find(method);
  return found == kRoutes.end() ? nullptr : found->second;
}

void ChromiumEngine::OnEvent(const std::string& method, const Json& params, const std::string& session) {
  if (session.empty()) {
    if (BrowserEventRoute route = RouteFor(method)) (this->*route)(method, params);
    return;
  }
  std::shared_ptr<PageView> view = views.BySession(session);
  if (!view)
    OnStrayEvent(method, params, session);
  else if (method == "Inspector.targetCrashed")
    view->OnPageGone(session);
  else
    view->OnEvent(method, params);
}

void ChromiumEngine::OnStrayEvent(const std::string& method, const Json& params, const std::string& session) {
  if (method == "Page.javascriptDialogOpening")
    connection.Post("Page.handleJavaScriptDialog", {{"accept", true}}, session);
  else if (method == "Fetch.requestPaused")
    connection.Post("Fetch.continueRequest", {{"requestId", params.value("requestId", std::string())}}, session);
}

// The page's renderer is gone: calls on its view stop waiting for it.
void ChromiumEngine::OnTargetGone(const std::string& method, const Json& params) {
  const bool crashed = method == "Target.targetCrashed";
  std::string key = params.value(crashed ? "targetId" : "sessionId", std::string());
  std::string session;
  std::shared_ptr<PageView> view = crashed ? views.ByTarget(key, &session) : views.BySession(key, &session);
  if (view) view->OnPageGone(session);
}

void ChromiumEngine::OnTargetInfoChanged(const std::string&, const Json& params) {
  const Json& info = params.at("targetInfo");
  if (auto view = views.ByTarget(info.value("targetId", std::string()))) view->OnTargetInfo(info);
}

// Windows a page opens are never kept as targets: Page.windowOpen on the opener asks
// the program where the page should go.
void ChromiumEngine::OnTargetCreated(const std::string&, const Json& params) {
  const Json& info = params.at("targetInfo");
  std::string opener = info.value("openerId", std::string());
  if (opener.empty() || info.value("type", std::string()) != "page") return;
  if (views.ByTarget(opener)) connection.Post("Target.closeTarget", {{"targetId", info.value("targetId", std::string())}});
}

bool ChromiumEngine::AttachPage(std::string targetId, AttachedPage& page) {
  Reply attached;
  if (!targetId.empty()) {
    attached = connection.Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
    if (!attached.ok) targetId.clear();  // gone meanwhile: a page of its own, then
  }
  if (targetId.empty()) {
    Reply created = connection.Call("Target.createTarget", {{"url", "about:blank"}});
    if (!created.ok) return false;
    targetId = created.result.value("targetId", std::string());
    attached = connection.Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
  }
  if (!attached.ok) {
    connection.Post("Target.closeTarget", {{"targetId", targetId}});
    return false;
  }
  page = {targetId, attached.result.value("sessionId", std::string())};
  return true;
}

std::shared_ptr<PageView> ChromiumEngine::CreateView() {
  NotificationQueue::PrepareCurrentThread();
  if (!IsRunning()) return nullptr;
  std::string firstTarget;
  {
    std::lock_guard<std::mutex> hold(firstTabLock);
    firstTarget.swap(firstTab);
  }
  AttachedPage page;
  if (!AttachPage(firstTarget, page)) return nullptr;
  std::shared_ptr<PageView> view = views.Add([&](wkeWebView handle) {
    return PageView::Make(connection, *this, handle, page.targetId, page.session, scale);
  });
  view->Notifier().SetOwnerThread(NotificationQueue::CurrentThread());
  bool set = false;
  try {
    set = view->SetUp();
  } catch (...) {
    SayDropped("the set-up of a new view (no view is made)");
  }
  if (!set) {
    DestroyView(view->Handle());
    return nullptr;
  }
  return view;
}

bool ChromiumEngine::RemakePage(const std::shared_ptr<PageView>& view) {
  AttachedPage page;
  if (!AttachPage({}, page)) return false;
  std::string oldTarget = view->TargetId();
  views.Retarget(view, page.targetId, page.session);
  connection.Post("Target.closeTarget", {{"targetId", oldTarget}});
  view->TakePageGone();
  return view->SetUp();
}

void ChromiumEngine::DestroyView(wkeWebView handle) {
  bool threadKeepsViews = true;
  std::shared_ptr<PageView> view = views.Remove(handle, NotificationQueue::CurrentThread(), &threadKeepsViews);
  if (!view) return;
  // The last view of this thread takes the thread's hidden window along, so that a
  // module unloaded after its views leaves no window procedure behind.
  if (!threadKeepsViews) NotificationQueue::ReleaseCurrentThread();
  // Callbacks still queued for it, and questions still open, find it closed.
  view->Close();
  connection.Post("Target.closeTarget", {{"targetId", view->TargetId()}});
}

std::shared_ptr<PageView> ChromiumEngine::FindView(wkeWebView handle) { return views.ByHandle(handle); }

void ChromiumEngine::Navigate(const std::shared_ptr<PageView>& view, const std::string& url, int navigationType) {
  // A page whose renderer crashed comes back with the next load, in a new target.
  if (view->IsPageGone() && !RemakePage(view)) {
    view->BeginLoad(navigationType);
    view->FailLoadInProgress();
    return;
  }
  uint64_t serial = view->BeginLoad(navigationType);
  std::weak_ptr<PageView> weak = view;
  connection.Post("Page.navigate", {{"url", url}}, view->Session(), [weak, serial](const Reply& reply) {
    if (auto v = weak.lock()) v->OnNavigateReply(serial, reply.ok, reply.result, reply.error);
  });
}

void ChromiumEngine::OpenInView(wkeWebView handle, const std::string& url) {
  if (auto view = FindView(handle)) Navigate(view, url, WKE_NAVIGATION_TYPE_OTHER);
}

void ChromiumEngine::PostInView(wkeWebView handle, const std::string& url, std::string body) {
  auto view = FindView(handle);
  if (!view) return;
  view->SetPendingPost(std::move(body));
  Navigate(view, url, WKE_NAVIGATION_TYPE_FORMSUBMITTE);
}

int64_t ChromiumEngine::RunScript(wkeWebView handle, const std::string& scriptUtf8) {
  auto view = FindView(handle);
  if (!view) return 0;
  std::optional<ScriptValue> value = view->RunScript(scriptUtf8);
  return value ? values.Add(std::move(value->text), value->integer) : 0;
}

}  // namespace wkechromium
