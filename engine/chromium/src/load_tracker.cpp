/*
 * Keeps one view's load state behind a single mutex, so protocol events from the reader thread and
 * the program's own calls can interleave. Begin starts a load and raises the serial; answers
 * carrying an older serial are ignored. Every way a load ends goes through FinishLocked, which
 * reports the end once and resets the pending navigation type. Methods answer an optional only
 * when something changed, so the caller notifies the program just then.
 */
#include "load_tracker.h"

namespace wkechromium {

namespace {

// Any reason not named here is reported as the other type.
int NavigationTypeForReason(const std::string& reason) {
  if (reason == "anchorClick") return WKE_NAVIGATION_TYPE_LINKCLICK;
  if (reason == "formSubmissionGet" || reason == "formSubmissionPost") return WKE_NAVIGATION_TYPE_FORMSUBMITTE;
  if (reason == "reload") return WKE_NAVIGATION_TYPE_RELOAD;
  return WKE_NAVIGATION_TYPE_OTHER;
}

}  // namespace

// Wipes any earlier failure or cancel, and pins the navigation type so NavigationRequested cannot
// overwrite it until the load finishes. The serial is pre-incremented, so the first load is 1.
uint64_t LoadTracker::Begin(int navigationType) {
  std::lock_guard<std::mutex> hold(lock);
  state = LoadingState{};
  state.loading = true;
  nextNavigationType = navigationType;
  nextNavigationTypeSet = true;
  return ++serial;
}

uint64_t LoadTracker::Serial() const {
  std::lock_guard<std::mutex> hold(lock);
  return serial;
}

void LoadTracker::FrameStartedLoading(const std::string& frameId) {
  std::lock_guard<std::mutex> hold(lock);
  // Before a main frame is known every frame counts; after that, subframe loads leave the state
  // untouched.
  if (!mainFrameId.empty() && frameId != mainFrameId) return;
  // A failure from Page.navigate's answer can come before the frame starts loading; it is carried
  // over so the stop still reports failed, not succeeded.
  bool keepFailure = state.loading && state.failed;
  std::string reason = state.failReason;
  state = LoadingState{};
  state.loading = true;
  if (keepFailure) state.failed = true, state.failReason = reason;
}

std::optional<LoadEnd> LoadTracker::FrameStoppedLoading(const std::string& frameId) {
  std::lock_guard<std::mutex> hold(lock);
  // With no main frame known yet only an empty id matches, so a stop is reported once
  // frameNavigated or SetMainFrame has named the frame.
  if (frameId != mainFrameId) return std::nullopt;
  // Cancel wins over failure, and failure over success.
  return FinishLocked(state.canceled ? WKE_LOADING_CANCELED : state.failed ? WKE_LOADING_FAILED : WKE_LOADING_SUCCEEDED);
}

std::optional<std::string> LoadTracker::MainFrameNavigated(const std::string& frameId, const std::string& address) {
  std::lock_guard<std::mutex> hold(lock);
  mainFrameId = frameId;
  if (address.rfind("chrome-error://", 0) == 0) {
    state.failed = true;
    if (state.failReason.empty()) state.failReason = "error page";
  }
  // The frame becomes the main one even when the address is unchanged; only a new address is
  // answered.
  if (address == url) return std::nullopt;
  url = address;
  return address;
}

std::optional<std::string> LoadTracker::NavigatedWithinDocument(const std::string& frameId, const std::string& address) {
  std::lock_guard<std::mutex> hold(lock);
  if (frameId != mainFrameId || address == url) return std::nullopt;
  url = address;
  return address;
}

std::string LoadTracker::DocumentReady() {
  std::lock_guard<std::mutex> hold(lock);
  state.documentReady = true;
  return url;
}

void LoadTracker::NavigationRequested(const std::string& frameId, const std::string& reason) {
  std::lock_guard<std::mutex> hold(lock);
  // A type set by Begin wins over the page's own reason until FinishLocked clears the flag.
  if (frameId == mainFrameId && !nextNavigationTypeSet) nextNavigationType = NavigationTypeForReason(reason);
}

void LoadTracker::SetMainFrame(const std::string& frameId) {
  std::lock_guard<std::mutex> hold(lock);
  mainFrameId = frameId;
}

bool LoadTracker::InMainFrame(const std::string& frameId) const {
  std::lock_guard<std::mutex> hold(lock);
  return mainFrameId.empty() || frameId == mainFrameId;
}

int LoadTracker::NextNavigationType() const {
  std::lock_guard<std::mutex> hold(lock);
  return nextNavigationType;
}

std::optional<LoadEnd> LoadTracker::NavigateAnswered(uint64_t forSerial, const std::string& errorText,
                                                     bool sameDocument) {
  std::lock_guard<std::mutex> hold(lock);
  if (forSerial != serial) return std::nullopt;
  // A cross-document success ends later through frameStoppedLoading; a same-document one sees no
  // stop, so it ends here.
  if (errorText.empty()) return sameDocument ? FinishLocked(WKE_LOADING_SUCCEEDED) : std::nullopt;
  if (errorText == "net::ERR_ABORTED") return FinishLocked(WKE_LOADING_CANCELED);
  // Other errors only mark failure; the load ends when the error page's frame stops, or through
  // FailIfStillLoading.
  state.failed = true;
  state.failReason = errorText;
  return std::nullopt;
}

bool LoadTracker::AwaitsErrorPage(uint64_t forSerial) const {
  std::lock_guard<std::mutex> hold(lock);
  return forSerial == serial && state.loading && state.failed;
}

void LoadTracker::Cancel() {
  std::lock_guard<std::mutex> hold(lock);
  state.canceled = true;
}

void LoadTracker::PageGone() {
  std::lock_guard<std::mutex> hold(lock);
  // Only supplies a reason; the load stays open until a fail call ends it.
  if (state.failReason.empty()) state.failReason = "page crashed";
}

std::optional<LoadEnd> LoadTracker::FailInProgress() {
  std::lock_guard<std::mutex> hold(lock);
  if (!state.loading) return std::nullopt;
  return FinishLocked(WKE_LOADING_FAILED);
}

std::optional<LoadEnd> LoadTracker::FailIfStillLoading(uint64_t forSerial) {
  std::lock_guard<std::mutex> hold(lock);
  if (forSerial != serial || !state.loading) return std::nullopt;
  return FinishLocked(WKE_LOADING_FAILED);
}

std::optional<LoadEnd> LoadTracker::Finish(int result) {
  std::lock_guard<std::mutex> hold(lock);
  return FinishLocked(result);
}

std::optional<LoadEnd> LoadTracker::FinishLocked(int result) {
  // A completed load yields nothing, so the several paths that can end one report it once. A
  // tracker never begun (loading and completed both false) still yields an end.
  if (!state.loading && state.completed) return std::nullopt;
  state.loading = false;
  state.completed = true;
  // The outcome flags are rewritten from result alone, so Finish(WKE_LOADING_SUCCEEDED) after
  // Cancel clears canceled.
  state.failed = result == WKE_LOADING_FAILED;
  state.canceled = result == WKE_LOADING_CANCELED;
  state.succeeded = result == WKE_LOADING_SUCCEEDED;
  if (state.succeeded) state.documentReady = true;
  // The next page-initiated navigation is classified by its reason again.
  nextNavigationTypeSet = false;
  nextNavigationType = WKE_NAVIGATION_TYPE_OTHER;
  return LoadEnd{url, result, state.failReason};
}

std::optional<std::u16string> LoadTracker::Titled(const std::u16string& text) {
  std::lock_guard<std::mutex> hold(lock);
  if (text == title) return std::nullopt;
  title = text;
  return text;
}

bool LoadTracker::TargetTitleChanged(const std::string& targetTitle) {
  std::lock_guard<std::mutex> hold(lock);
  if (targetTitle == lastTargetTitle) return false;
  lastTargetTitle = targetTitle;
  return true;
}

void LoadTracker::ScriptWorldCreated(const std::string& frameId, const std::string& uniqueId) {
  std::lock_guard<std::mutex> hold(lock);
  // Worlds of other frames are ignored once the main frame is known; a later creation replaces the
  // id.
  if (mainFrameId.empty() || frameId == mainFrameId) scriptWorld = uniqueId;
}

void LoadTracker::ScriptWorldDestroyed(const std::string& uniqueId) {
  std::lock_guard<std::mutex> hold(lock);
  // Destruction of any other world leaves the recorded one.
  if (uniqueId == scriptWorld) scriptWorld.clear();
}

void LoadTracker::ScriptWorldsCleared() {
  std::lock_guard<std::mutex> hold(lock);
  scriptWorld.clear();
}

LoadingState LoadTracker::Loading() const {
  std::lock_guard<std::mutex> hold(lock);
  return state;
}

std::string LoadTracker::Url() const {
  std::lock_guard<std::mutex> hold(lock);
  return url;
}

std::u16string LoadTracker::Title() const {
  std::lock_guard<std::mutex> hold(lock);
  return title;
}

std::string LoadTracker::ScriptWorld() const {
  std::lock_guard<std::mutex> hold(lock);
  return scriptWorld;
}

}  // namespace wkechromium
