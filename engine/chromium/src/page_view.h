// One view: a Chromium page target with its flattened session. The reader thread
// feeds it protocol events, which a table routes to their handlers; the view hands
// each to the part whose job it is: the load tracker (the top document's loading),
// the frame policy (the picture), the notifier (every call into the program's
// callbacks) and the pending POST. It keeps what the contract's queries read, and
// carries out the contract's operations on its page: each export is one call here or
// on one of its parts (the input, the resize policy).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "document_post.h"
#include "editor_commands.h"
#include "frame_policy.h"
#include "load_tracker.h"
#include "page_host.h"
#include "page_settings.h"
#include "resize_policy.h"
#include "script_value_table.h"
#include "view_input.h"
#include "view_notifier.h"
#include "view_session.h"
#include "wke.h"

namespace wkechromium {

using Json = nlohmann::json;

class PageView : public EditorTarget, public std::enable_shared_from_this<PageView> {
 public:
  // Held by a shared pointer: replies and deadlines reach it through a weak one.
  static std::shared_ptr<PageView> Make(ProtocolConnection& connection, PageHost& host, wkeWebView handle,
                                        std::string targetId, std::string sessionId, DeviceScale scale = {});

  wkeWebView Handle() const { return handle; }
  std::string TargetId() const { return session->TargetId(); }
  std::string Session() const { return session->Session(); }
  // The page was made anew (after its renderer crashed) in another target.
  void SetTarget(std::string targetId, std::string sessionId) {
    session->SetTarget(std::move(targetId), std::move(sessionId));
  }

  ViewNotifier& Notifier() { return *notifier; }
  const LoadTracker& Loads() const { return loads; }
  FramePolicy& Frames() { return *frames; }
  FrameBuffer& Frame() { return frames->Frame(); }
  const PageSettings& Settings() const { return settings; }
  ViewInput& Input() { return input; }  // owner thread only
  InputQueue& InputCommands() override { return input.Commands(); }
  std::string ScriptWorld() const override { return loads.ScriptWorld(); }

  // Readies the page for the engine (its domains, the engine's script world and its
  // scripts, the document requests held back, focus, the view's size and picture) and
  // takes its main frame; false when the page did not answer or answered out of shape.
  bool SetUp();

  // The program destroyed the view: none of its callbacks runs any more.
  void Close() { notifier->Close(); }

  // Reader thread.
  void OnEvent(const std::string& method, const Json& params);
  // Page.screencastFrame: its image's base64 text and the rest of its parameters.
  void OnScreencastFrame(std::string_view image, const Json& params) { frames->OnScreencastFrame(image, params); }
  void OnTargetInfo(const Json& info);

  // Loading as the program starts it: navigationType for the navigation handler.
  // Answers the load's serial.
  uint64_t BeginLoad(int navigationType) { return loads.Begin(navigationType); }
  // A refused, failed or finished start of navigation (from Page.navigate's reply).
  void OnNavigateReply(uint64_t serial, bool ok, const Json& result, const std::string& error);
  // Chromium is gone: a load under way ends as failed.
  void FailLoadInProgress();
  // The page's renderer crashed or the page was detached: calls on its session fail
  // at once and a load under way ends as failed, until the next load.
  void OnPageGone(const std::string& session);
  // True once after OnPageGone: the caller brings the page back.
  bool TakePageGone() { return pageGone.exchange(false); }
  bool IsPageGone() const { return pageGone.load(); }
  // The next main-frame document request is sent as a POST with `body`.
  void SetPendingPost(std::string body) { pendingPost.Set(std::move(body)); }
  void SetMainFrame(const std::string& frameId) { loads.SetMainFrame(frameId); }

  // Re-applies zoom, media volume and editing to the current document.
  void ApplyPageSettings();

  // The contract's operations on the page (the program's thread).
  // A transparent view's page has a clear ground, and its pictures alpha.
  void SetTransparent(bool transparent);
  void SetUserAgent(const std::string& userAgent);
  void StopLoading();
  void Reload();
  // The document's own title, read now (the notifications' copy may lag behind); none
  // without a document.
  std::u16string DocumentTitle();
  // Whether the history has an entry `step` entries away, and going there.
  bool CanMoveInHistory(int step) { return MoveInHistory(step, HistoryMove::Check); }
  bool GoInHistory(int step) { return MoveInHistory(step, HistoryMove::Go); }
  // The page's cookies as "name=value; name=value".
  std::u16string Cookies();
  // Turning cookies off hides them from and refuses them to the page's scripts
  // (document.cookie); Chromium keeps its HTTP cookie handling.
  void SetCookiesEnabled(bool enabled);
  void SetMediaVolume(float volume);
  void SetZoomFactor(float factor);
  void SetEditable(bool editable);
  // The size of the page's content in the view's pixels.
  int ContentWidth() { return ContentSize("width"); }
  int ContentHeight() { return ContentSize("height"); }
  // Runs a script as the contract's scripts run (a user's gesture, bounded); nothing
  // when it did not answer. A script that does not end in time is stopped.
  std::optional<ScriptValue> RunScript(const std::string& scriptUtf8);

  // The view's size in device pixels (resize_policy.h).
  void Resize(int width, int height) { resizes.Resize(width, height); }
  // Copies the picture into `bits` (rows `pitch` bytes apart, 0 for the view's width);
  // the first paint after a new size waits, bounded, for a picture of that size.
  void Paint(void* bits, int pitch);

 private:
  PageView(ProtocolConnection& connection, PageHost& host, wkeWebView handle, std::string targetId,
           std::string sessionId, DeviceScale scale);

  using EventRoute = void (PageView::*)(const Json& params);
  static EventRoute RouteFor(const std::string& method);

  void OnFrameStartedLoading(const Json& params);
  void OnFrameStoppedLoading(const Json& params);
  void OnFrameNavigated(const Json& params);
  void OnNavigatedWithinDocument(const Json& params);
  void OnDocumentReady(const Json& params);
  void OnDialog(const Json& params);
  void OnRequestPaused(const Json& params);
  void OnNavigationRequested(const Json& params);
  void OnWindowOpen(const Json& params);
  void OnContextCreated(const Json& params);
  void OnContextDestroyed(const Json& params);
  void OnContextsCleared(const Json& params);
  void OnBindingCalled(const Json& params);
  void OnConsole(const Json& params);
  void OnException(const Json& params);

  // A load that ended: the title is read again, a successful one gets an exact still,
  // and the program hears of it.
  void LoadFinished(const std::optional<LoadEnd>& end);
  void RefreshTitle();
  void OnTitle(const std::u16string& text);

  enum class HistoryMove { Check, Go };
  bool MoveInHistory(int step, HistoryMove move);
  int ContentSize(const char* axis);

  const wkeWebView handle;
  PageHost& host;
  const std::shared_ptr<ViewSession> session;
  const std::shared_ptr<ViewNotifier> notifier;
  const std::shared_ptr<FramePolicy> frames;
  ResizePolicy resizes;
  LoadTracker loads;
  PageSettings settings;
  PendingPost pendingPost;
  ViewInput input;
  std::atomic<bool> pageGone{false};  // set by the reader thread, taken by the next load
};

}  // namespace wkechromium
