// One view: a Chromium page target with its flattened session. The reader thread
// feeds it protocol events (loading state, address and title, dialogs, navigation
// requests, new windows, console, frames); it keeps the state the contract's queries
// read and hands notifications to the view's owner thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "frame_buffer.h"
#include "input_queue.h"
#include "input_translator.h"
#include "notification_queue.h"
#include "wke.h"
#include "wke_notifications.h"

namespace wkechromium {

class ChromiumEngine;
using Json = nlohmann::json;

using Notification = wke::Notification;
using Handler = wke::NotificationSlot;

struct LoadingState {
  bool loading = false;
  bool succeeded = false;
  bool failed = false;
  bool canceled = false;
  bool completed = false;
  bool documentReady = false;
  std::string failReason;
};

class PageView {
 public:
  PageView(ChromiumEngine& engine, wkeWebView handle, std::string targetId, std::string sessionId);

  wkeWebView Handle() const { return handle; }
  std::string TargetId() const;
  std::string Session() const;
  // The page was made anew (after its renderer crashed) in another target.
  void SetTarget(std::string targetId, std::string sessionId);

  void SetOwnerThread(DWORD thread) { ownerThread.store(thread); }
  DWORD OwnerThread() const { return ownerThread.load(); }
  void SetHandler(Notification which, void* function, void* param);

  // Reader thread.
  void OnEvent(const std::string& method, const Json& params);
  void OnTargetInfo(const Json& info);

  // Loading as the program starts it: navigationType for the navigation handler.
  void BeginLoad(int navigationType);
  // A refused, failed or finished start of navigation (from Page.navigate's reply).
  void OnNavigateReply(uint64_t serial, bool ok, const Json& result, const std::string& error);
  uint64_t NavigationSerial() const { return navigationSerial.load(); }
  // Starts the page's screencast: JPEG frames (quick to make and to decode) for an
  // opaque view, PNG for a transparent one (JPEG has no alpha); with `restart` it is
  // stopped first, so that it starts anew at the view's size and format.
  void StartScreencast(bool restart);
  // Asks for one screenshot of the page at the view's current size, as PNG; it
  // becomes the image unless the size changed or a newer frame came meanwhile. The
  // screencast alone can stall, and a page that does not change sends no more frames.
  void RequestStill();
  // A still taken later, once the page has laid itself out anew.
  void RequestStillAfter(int delayMs);
  // Chromium is gone: a load under way ends as failed.
  void FailLoadInProgress();
  // The page's renderer crashed or the page was detached: calls on its session fail
  // at once and a load under way ends as failed, until the next load.
  void OnPageGone(const std::string& session);
  // True once after OnPageGone: the caller brings the page back.
  bool TakePageGone() { return pageGone.exchange(false); }
  bool IsPageGone() const { return pageGone.load(); }
  // The next main-frame document request for `url` is sent as a POST with `body`.
  void SetPendingPost(std::string url, std::string body);

  LoadingState Loading();
  std::string Url();
  std::u16string Title();
  void SetMainFrame(const std::string& frameId);

  // Re-applies zoom, media volume and editing to the current document.
  void ApplyPageSettings();
  // The engine's own script world (kScriptWorld) of the current top document: its
  // execution context's unique id, empty while none is known. What runs there is out
  // of the page's reach.
  std::string ScriptWorldContext();

  FrameBuffer& Frame() { return frame; }
  InputTranslator& Input() { return input; }  // owner thread only
  InputQueue& InputCommands() { return *inputCommands; }
  std::atomic<int> width{800};
  std::atomic<int> height{600};
  std::atomic<bool> transparent{false};
  std::atomic<bool> cookiesEnabled{true};
  std::atomic<float> mediaVolume{1.0f};
  std::atomic<float> zoomFactor{1.0f};
  std::atomic<bool> editable{false};
  std::atomic<bool> settingsTouched{false};
  // Set by a resize: the next paint waits (bounded) for an image of the new size.
  std::atomic<bool> resizePending{false};

 private:
  void OnFrameStartedLoading();
  void OnFrameStoppedLoading();
  void OnUrl(const std::string& url);
  void OnDialog(const Json& params);
  void OnRequestPaused(const Json& params);
  void OnWindowOpen(const Json& params);
  void OnConsole(const Json& params);
  void OnException(const Json& params);
  void OnScreencastFrame(const Json& params);
  // After a JPEG frame: when no other frame follows within the settling time, the
  // page has stopped moving and an exact still replaces the approximation.
  void ExpectSettling();
  void FinishLoading(int result);
  void RefreshTitle();
  void OnTitle(const std::u16string& text);

  Handler HandlerFor(Notification which);
  // Runs `task` on the owner thread as a notification inside message dispatching.
  void Notify(Notification which, std::function<void(Handler)> call);
  // Asks the owner thread for an answer; `decide` runs there with the handler and
  // must call back answer(); without a way to ask, or after the bound, `fallback` runs
  // on the reader thread. Exactly one of them takes effect.
  void Ask(Notification which, std::function<void(Handler)> decide, std::function<void()> fallback);

  ChromiumEngine& engine;
  const wkeWebView handle;
  mutable std::mutex idLock;  // guards targetId and sessionId
  std::string targetId;
  std::string sessionId;
  std::atomic<DWORD> ownerThread{0};
  FrameBuffer frame;
  InputTranslator input;
  std::shared_ptr<InputQueue> inputCommands;
  std::atomic<bool> paintPending{false};
  // JPEG frames taken so far: a still asked for before the latest one is stale.
  std::atomic<uint64_t> movingFrames{0};
  std::string lastScreencastData;  // reader thread only
  std::atomic<bool> pageGone{false};
  std::atomic<uint64_t> navigationSerial{0};

  std::mutex stateLock;  // guards every field below
  wke::NotificationSlots handlers;
  LoadingState state;
  std::string mainFrameId;
  std::string scriptWorldContext;  // unique id of the engine's world in the top document
  std::string url;
  std::u16string title;
  std::string lastTargetTitle;
  int nextNavigationType = WKE_NAVIGATION_TYPE_OTHER;
  bool nextNavigationTypeSet = false;
  std::string pendingPostUrl;
  std::string pendingPostBody;
  bool hasPendingPost = false;
};

}  // namespace wkechromium
