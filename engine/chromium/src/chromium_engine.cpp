#include "chromium_engine.h"

#include <unistd.h>

#include <cstdlib>

#include "notification_queue.h"
#include "page_scripts.h"
#include "services/services.h"

namespace wkechromium {

namespace {

constexpr int kReaderTickMs = 100;
constexpr int kStartTimeoutMs = 30000;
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

ChromiumEngine::~ChromiumEngine() { Shutdown(); }

bool ChromiumEngine::Start(const void* settingsImage) {
  std::lock_guard<std::mutex> hold(startLock);
  if (started) return connection.IsAlive();
  started = true;
  // Registered after every library the program has loaded, so it runs at exit before
  // their static destructors, while the reader thread may still use them.
  atexit(ShutdownInstance);
  if (!process.MakeProfileFolder()) {
    connection.OnClosed();
    return false;
  }
  LaunchOptions options = MakeLaunchOptions(settingsImage, process.ProfileFolder());
  const std::string executable = options.executable;
  // Said once, on the program's diagnostic output: without it a missing Chromium only
  // shows as an empty browser.
  if (access(executable.c_str(), X_OK) != 0) {
    services::DiagnosticOutput("Chromium could not be started: " + executable +
                               " is missing or not executable (PROMO_CHROMIUM names it)");
    process.RemoveProfileFolder();
    connection.OnClosed();
    return false;
  }
  connection.SetEventHandler(
      [this](const std::string& method, const Json& params, const std::string& session) {
        OnEvent(method, params, session);
      });
  // The reader thread forks Chromium itself: the child's death signal is tied to the
  // thread that forked it, and the reader lives as long as the engine.
  std::promise<bool> launched;
  auto launchedFuture = launched.get_future();
  reader = std::thread(&ChromiumEngine::ReaderMain, this, std::move(options), &launched);
  if (!launchedFuture.get()) {
    reader.join();
    connection.OnClosed();
    return false;
  }
  Reply version = connection.Call("Browser.getVersion", Json::object(), {}, kStartTimeoutMs);
  if (!version.ok) {
    services::DiagnosticOutput("Chromium could not be started: " + executable + " did not answer (" +
                               version.error + ")");
    return false;
  }
  connection.Call("Target.setDiscoverTargets", {{"discover", true}});
  // The tab Chromium opens at start is kept for the first view (its renderer is up
  // by the time the program asks for a view); any other is closed.
  Reply targets = connection.Call("Target.getTargets", Json::object());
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
  return connection.IsAlive();
}

void ChromiumEngine::ReaderMain(LaunchOptions options, std::promise<bool>* launched) {
  bool ok = process.Start(options);
  if (ok) pipe.Attach(process.CommandFd(), process.ReplyFd());
  launched->set_value(ok);
  if (!ok) return;
  pipe.RunReader([this](std::string_view message) { connection.OnMessage(message); }, [this] { OnTick(); },
                 kReaderTickMs);
  connection.OnClosed();
  // Everything still waiting for an answer from the owner thread gets its default now.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> due;
  {
    std::lock_guard<std::mutex> hold(deadlineLock);
    due.swap(deadlines);
  }
  for (auto& d : due) d.second();
  // Loads that were under way can never finish now: they end as failed, so that no
  // view says it is loading for ever.
  std::vector<std::shared_ptr<PageView>> all;
  {
    std::lock_guard<std::mutex> hold(viewLock);
    for (auto& [key, view] : views) all.push_back(view);
  }
  for (auto& view : all) view->FailLoadInProgress();
}

void ChromiumEngine::Shutdown() {
  {
    std::lock_guard<std::mutex> hold(viewLock);
    views.clear();
    viewsBySession.clear();
    viewsByTarget.clear();
  }
  pipe.Close();
  if (reader.joinable()) reader.join();
  process.Stop();
  NotificationQueue::DropTasks();
}

void ChromiumEngine::AddDeadline(std::chrono::steady_clock::time_point when, std::function<void()> action) {
  std::lock_guard<std::mutex> hold(deadlineLock);
  deadlines.emplace_back(when, std::move(action));
}

void ChromiumEngine::OnTick() {
  auto now = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> hold(deadlineLock);
    for (auto it = deadlines.begin(); it != deadlines.end();) {
      if (it->first <= now) {
        due.push_back(std::move(it->second));
        it = deadlines.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& action : due) action();
}

void ChromiumEngine::OnEvent(const std::string& method, const Json& params, const std::string& session) {
  if (!session.empty()) {
    std::shared_ptr<PageView> view;
    {
      std::lock_guard<std::mutex> hold(viewLock);
      auto found = viewsBySession.find(session);
      if (found != viewsBySession.end()) view = found->second;
    }
    if (view) {
      view->OnEvent(method, params);
    } else if (method == "Page.javascriptDialogOpening") {
      connection.Post("Page.handleJavaScriptDialog", {{"accept", true}}, session);
    } else if (method == "Fetch.requestPaused") {
      connection.Post("Fetch.continueRequest", {{"requestId", params.value("requestId", std::string())}}, session);
    }
    return;
  }
  if (method == "Target.targetInfoChanged") {
    const Json& info = params.at("targetInfo");
    std::shared_ptr<PageView> view;
    {
      std::lock_guard<std::mutex> hold(viewLock);
      auto found = viewsByTarget.find(info.value("targetId", std::string()));
      if (found != viewsByTarget.end()) view = found->second;
    }
    if (view) view->OnTargetInfo(info);
  } else if (method == "Target.targetCreated") {
    // Windows a page opens are never kept as targets: Page.windowOpen on the opener
    // asks the program where the page should go.
    const Json& info = params.at("targetInfo");
    std::string opener = info.value("openerId", std::string());
    if (opener.empty() || info.value("type", std::string()) != "page") return;
    bool ours;
    {
      std::lock_guard<std::mutex> hold(viewLock);
      ours = viewsByTarget.count(opener) > 0;
    }
    if (ours) connection.Post("Target.closeTarget", {{"targetId", info.value("targetId", std::string())}});
  }
}

std::shared_ptr<PageView> ChromiumEngine::CreateView() {
  if (!IsRunning()) return nullptr;
  std::string targetId;
  {
    std::lock_guard<std::mutex> hold(firstTabLock);
    targetId.swap(firstTab);
  }
  Reply attached;
  if (!targetId.empty()) {
    attached = connection.Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
    if (!attached.ok) targetId.clear();  // gone meanwhile: a page of its own, then
  }
  if (targetId.empty()) {
    Reply created = connection.Call("Target.createTarget", {{"url", "about:blank"}});
    if (!created.ok) return nullptr;
    targetId = created.result.value("targetId", std::string());
    attached = connection.Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
  }
  if (!attached.ok) {
    connection.Post("Target.closeTarget", {{"targetId", targetId}});
    return nullptr;
  }
  std::string session = attached.result.value("sessionId", std::string());
  std::shared_ptr<PageView> view;
  {
    std::lock_guard<std::mutex> hold(viewLock);
    auto handle = reinterpret_cast<wkeWebView>(nextView);
    nextView += 0x10;
    view = std::make_shared<PageView>(*this, handle, targetId, session);
    views[reinterpret_cast<uintptr_t>(handle)] = view;
    viewsBySession[session] = view;
    viewsByTarget[targetId] = view;
  }
  view->SetOwnerThread(NotificationQueue::CurrentThread());
  if (!SetUpView(view)) {
    DestroyView(view->Handle());
    return nullptr;
  }
  return view;
}

bool ChromiumEngine::SetUpView(const std::shared_ptr<PageView>& view) {
  const std::string& s = view->Session();
  // Commands of one session run in order: send them all, then wait for the last.
  connection.Post("Page.enable", Json::object(), s);
  connection.Post("Runtime.enable", Json::object(), s);
  connection.Post("Runtime.addBinding", {{"name", std::string(kTitleBinding)}, {"executionContextName", kScriptWorld}},
                  s);
  connection.Post("Page.addScriptToEvaluateOnNewDocument",
                  {{"source", std::string(kClickRestorationScript)}, {"worldName", kScriptWorld},
                   {"runImmediately", true}},
                  s);
  connection.Post("Page.setBypassCSP", {{"enabled", true}}, s);
  Json pattern = {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}};
  Json fetch = Json::object();
  fetch["patterns"] = Json::array({pattern});
  connection.Post("Fetch.enable", fetch, s);
  connection.Post("Emulation.setFocusEmulationEnabled", {{"enabled", true}}, s);
  connection.Post("Emulation.setDeviceMetricsOverride",
                  {{"width", view->width.load()}, {"height", view->height.load()}, {"deviceScaleFactor", 1},
                   {"mobile", false}},
                  s);
  view->StartScreencast(false);
  Reply tree = connection.Call("Page.getFrameTree", Json::object(), s);
  if (!tree.ok) return false;
  view->SetMainFrame(tree.result.at("frameTree").at("frame").value("id", std::string()));
  return true;
}

void ChromiumEngine::DestroyView(wkeWebView handle) {
  std::shared_ptr<PageView> view;
  {
    std::lock_guard<std::mutex> hold(viewLock);
    auto found = views.find(reinterpret_cast<uintptr_t>(handle));
    if (found == views.end()) return;
    view = found->second;
    views.erase(found);
    viewsBySession.erase(view->Session());
    viewsByTarget.erase(view->TargetId());
    DWORD thread = NotificationQueue::CurrentThread();
    bool ownsMore = false;
    for (auto& [h, v] : views) ownsMore = ownsMore || v->OwnerThread() == thread;
    // The last view of this thread takes the thread's hidden window along, so that a
    // module unloaded after its views leaves no window procedure behind.
    if (!ownsMore) NotificationQueue::ReleaseCurrentThread();
  }
  connection.Post("Target.closeTarget", {{"targetId", view->TargetId()}});
}

std::shared_ptr<PageView> ChromiumEngine::FindView(wkeWebView handle) {
  std::lock_guard<std::mutex> hold(viewLock);
  auto found = views.find(reinterpret_cast<uintptr_t>(handle));
  return found == views.end() ? nullptr : found->second;
}

void ChromiumEngine::Navigate(const std::shared_ptr<PageView>& view, const std::string& url, int navigationType) {
  view->BeginLoad(navigationType);
  uint64_t serial = view->NavigationSerial();
  wkeWebView handle = view->Handle();
  connection.Post("Page.navigate", {{"url", url}}, view->Session(), [this, handle, serial](const Reply& reply) {
    if (auto v = FindView(handle)) v->OnNavigateReply(serial, reply.ok, reply.result, reply.error);
  });
}

}  // namespace wkechromium
