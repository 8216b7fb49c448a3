// The engine behind the contract: one Chromium child, its DevTools pipe and reader
// thread, and the views (view_registry.h).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chromium_process.h"
#include "deadline_list.h"
#include "devtools_pipe.h"
#include "page_host.h"
#include "page_view.h"
#include "protocol_connection.h"
#include "script_value_table.h"
#include "view_registry.h"

namespace wkechromium {

class ChromiumEngine : public PageHost {
 public:
  static ChromiumEngine& Instance();
  // Ends the child and the reader.
  static void ShutdownInstance();
  // The module's end, however it is unloaded or the program exits: the child goes too.
  static void EndWithModule() noexcept;

  // Starts Chromium once; later calls do nothing. False when it did not come up.
  bool Start(const void* settingsImage);
  // Starts over a browser that already speaks on these two ends of the pipe (the
  // fuzz target's stand-in); later calls do nothing.
  bool StartOnPipe(int commandFd, int replyFd);
  bool IsRunning() const { return started && connection.IsAlive(); }

  // A new view, owned by the calling thread until a host window names another.
  std::shared_ptr<PageView> CreateView();
  void DestroyView(wkeWebView handle);
  std::shared_ptr<PageView> FindView(wkeWebView handle);

  ProtocolConnection& Connection() { return connection; }
  ScriptValueTable& Values() { return values; }

  // Runs `action` on the reader thread once the deadline has passed.
  void AddDeadline(std::chrono::steady_clock::time_point when, std::function<void()> action) override;
  // A new window's page, in the view the program chose for it.
  void OpenInView(wkeWebView handle, const std::string& url) override;

  // Navigation of a view to a URL, as the program asks for it.
  void Navigate(const std::shared_ptr<PageView>& view, const std::string& url, int navigationType);
  // The address loaded in the view as the main frame's POST of `body`.
  void PostInView(wkeWebView handle, const std::string& url, std::string body);
  // A script run in the view; its value's handle, 0 when it did not answer.
  int64_t RunScript(wkeWebView handle, const std::string& scriptUtf8);

 private:
  ChromiumEngine() = default;
  ~ChromiumEngine();
  void Shutdown();
  // Starts the reader thread, which runs `launch` first (the fork of Chromium).
  bool LaunchReader(std::function<bool()> launch);
  void ReaderMain(std::function<bool()> launch, std::promise<bool>* launched);
  // The first exchange with a browser that has come up; false when it does not answer.
  bool Greet();
  // The start of Chromium; false (said on the diagnostic output, with what Chromium
  // printed when it ended at once) when it did not come up.
  bool Launch(const void* settingsImage);
  // Chromium has gone: calls fail, answers get their defaults, loads end as failed.
  void EndOfChromium();
  void OnEvent(const std::string& method, const Json& params, const std::string& session);
  // Events of the browser itself (no session), each through the table in OnEvent.
  using BrowserEventRoute = void (ChromiumEngine::*)(const std::string& method, const Json& params);
  static BrowserEventRoute RouteFor(const std::string& method);
  void OnTargetGone(const std::string& method, const Json& params);
  void OnTargetInfoChanged(const std::string& method, const Json& params);
  void OnTargetCreated(const std::string& method, const Json& params);
  // An event of a session that is no view's (any more): what the page waits for gets
  // its default answer.
  void OnStrayEvent(const std::string& method, const Json& params, const std::string& session);
  // A page for a view: that target attached, or (none given, or gone meanwhile) a new
  // blank page. False when neither can be had.
  struct AttachedPage {
    std::string targetId;
    std::string session;
  };
  bool AttachPage(std::string targetId, AttachedPage& page);
  // A new target for a view whose page is gone; the view keeps its handle and handlers.
  bool RemakePage(const std::shared_ptr<PageView>& view);

  ChromiumProcess process;
  // The display's density, read as Chromium starts (the program is DPI-aware at the
  // system's density, which stays for the session).
  DeviceScale scale;
  DevToolsPipe pipe;
  ProtocolConnection connection{pipe};
  ScriptValueTable values;
  std::thread reader;
  bool started = false;
  std::mutex startLock;  // guards started and the start itself

  ViewRegistry views;

  // The tab Chromium opened at its start (its renderer starts with Chromium): the
  // first view takes it instead of making a page of its own.
  std::mutex firstTabLock;  // guards firstTab
  std::string firstTab;

  DeadlineList deadlines;
};

}  // namespace wkechromium
