// The top document of one view and its loading, as a state machine fed by protocol
// events (on the reader thread) and by the program's own loads (on its thread): which
// frame is the main one, its address and title, the loading state the contract's
// queries read, the navigation type the next navigation decision reports, and the
// engine's script world in the document. Each step answers what the program must
// hear of it (a load that ended, an address or title that changed); the caller says it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "wke.h"

namespace wkechromium {

struct LoadingState {
  bool loading = false;
  bool succeeded = false;
  bool failed = false;
  bool canceled = false;
  bool completed = false;
  bool documentReady = false;
  std::string failReason;

  // The load has ended, and not well.
  bool EndedInFailure() const { return completed && failed; }
};

// A load that has ended, for the loading-finished notice.
struct LoadEnd {
  std::string url;
  int result = WKE_LOADING_SUCCEEDED;
  std::string reason;
};

class LoadTracker {
 public:
  // The program starts a load; `navigationType` is what its navigation handler hears.
  // Answers the load's serial.
  uint64_t Begin(int navigationType);
  uint64_t Serial() const;

  // Page.frameStartedLoading: a load of the main frame (or, before one is known, of any)
  // starts; a failure already seen in the program's load stays.
  void FrameStartedLoading(const std::string& frameId);
  // Page.frameStoppedLoading of the main frame ends the load as it went.
  std::optional<LoadEnd> FrameStoppedLoading(const std::string& frameId);
  // Page.frameNavigated of the top frame: it becomes the main frame; an error page
  // marks the load failed. Answers the new address when it changed.
  std::optional<std::string> MainFrameNavigated(const std::string& frameId, const std::string& url);
  // Page.navigatedWithinDocument: answers the new address when it changed.
  std::optional<std::string> NavigatedWithinDocument(const std::string& frameId, const std::string& url);
  // Page.domContentEventFired: answers the document's address.
  std::string DocumentReady();
  // Page.frameRequestedNavigation: the page's own navigation, for the next decision
  // (unless the program's load named its type).
  void NavigationRequested(const std::string& frameId, const std::string& reason);
  void SetMainFrame(const std::string& frameId);
  // Whether a request or context of `frameId` belongs to the main frame (any, before
  // one is known).
  bool InMainFrame(const std::string& frameId) const;
  int NextNavigationType() const;

  // Page.navigate's answer for load `serial` (a later load makes it stale): an error
  // marks the load failed, "net::ERR_ABORTED" ends it as canceled, a same-document
  // navigation as succeeded.
  std::optional<LoadEnd> NavigateAnswered(uint64_t serial, const std::string& errorText, bool sameDocument);
  // True while load `serial` is under way and failed: its error page normally ends it.
  bool AwaitsErrorPage(uint64_t serial) const;
  // The program refused the navigation: the load ends as canceled when it stops.
  void Cancel();
  // The page's renderer is gone: the reason a failed load gives.
  void PageGone();
  // Ends the load under way (if any) as failed; with a serial, only that load.
  std::optional<LoadEnd> FailInProgress();
  std::optional<LoadEnd> FailIfStillLoading(uint64_t serial);
  // Ends the load with `result`; nothing when it has ended already.
  std::optional<LoadEnd> Finish(int result);

  // The document's title: from the page's own report, or read from the document.
  std::optional<std::u16string> Titled(const std::u16string& title);
  // Target.targetInfoChanged's title: true when it changed, and the document's own
  // title must be read again.
  bool TargetTitleChanged(const std::string& targetTitle);

  // The engine's script world in the top document (Runtime.executionContext*).
  void ScriptWorldCreated(const std::string& frameId, const std::string& uniqueId);
  void ScriptWorldDestroyed(const std::string& uniqueId);
  void ScriptWorldsCleared();

  LoadingState Loading() const;
  std::string Url() const;
  std::u16string Title() const;
  std::string ScriptWorld() const;

 private:
  std::optional<LoadEnd> FinishLocked(int result);

  mutable std::mutex lock;  // guards every field below
  uint64_t serial = 0;
  LoadingState state;
  std::string mainFrameId;
  std::string scriptWorld;  // unique id of the engine's world in the top document
  std::string url;
  std::u16string title;
  std::string lastTargetTitle;
  int nextNavigationType = WKE_NAVIGATION_TYPE_OTHER;
  bool nextNavigationTypeSet = false;
};

}  // namespace wkechromium
