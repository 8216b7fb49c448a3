// The top document's loading as a state machine: protocol events and the program's own
// loads go in, one step a line, and each line says the loading state the contract's
// queries then read and what the program hears of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "load_tracker.h"

namespace {

using namespace wkechromium;

// Builds the one-line text every step table compares against: "loading" when loading is set, else
// "completed" when completed, else "idle", then the flags in the fixed order succeeded, failed,
// canceled, ready, then any fail reason in parentheses. For example, a failed load not yet stopped
// with reason X reads "loading failed (X)". Changing a word or the order here changes every
// expected state below.
std::string Describe(const LoadingState& s) {
  std::string text = s.loading ? "loading" : s.completed ? "completed" : "idle";
  if (s.succeeded) text += " succeeded";
  if (s.failed) text += " failed";
  if (s.canceled) text += " canceled";
  if (s.documentReady) text += " ready";
  if (!s.failReason.empty()) text += " (" + s.failReason + ")";
  return text;
}

// The result indexes kResults, so it must be 0, 1 or 2, read in the order succeeded, failed,
// canceled. An empty url still leaves its separating space: a canceled end with no url reads
// "finished canceled ", and a failure with reason R and no url reads "finished failed  R" with two
// spaces.
std::string Heard(const std::optional<LoadEnd>& end) {
  if (!end) return "";
  static const char* kResults[] = {"succeeded", "failed", "canceled"};
  return std::string("finished ") + kResults[end->result] + " " + end->url + (end->reason.empty() ? "" : " " + end->reason);
}
// An address change is heard as "address <url>"; no change is heard as an empty string.
std::string Heard(const std::optional<std::string>& url) { return url ? "address " + *url : ""; }
// Used by steps whose call returns nothing, so every step yields text to compare.
std::string Heard() { return ""; }

// One row of a table: the label shown on failure, the action on the shared tracker, the expected
// Describe text after the action, and the expected text of what the action returned.
struct Step {
  const char* what;
  std::function<std::string(LoadTracker&)> step;  // what the program hears
  const char* state;
  const char* heard;
};

// One tracker serves the whole table, so each row starts from the state the rows before it left.
// The action runs before the state is read, so a row's state is the state after its own step.
void RunSteps(const std::vector<Step>& steps) {
  LoadTracker tracker;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.step(tracker), s.heard);
    EXPECT_EQ(Describe(tracker.Loading()), s.state);
  }
}

// The ids Begin hands out for a fresh tracker's first and second loads, as the earlier-load test
// checks by expecting "1" and then "2".
constexpr uint64_t kFirst = 1, kSecond = 2;

// Expects a program load to stay loading through the main frame's start, its navigation, a
// subframe's stop and document ready, and to end only when frame "M" stops. A repeated address and
// a second stop are heard nothing, while a main-frame fragment change is still heard after
// completion and a subframe's is not.
TEST(LoadTracker, AProgramLoadEndsWhenTheMainFrameStops) {
  RunSteps({
      {"load", [](LoadTracker& t) { t.Begin(WKE_NAVIGATION_TYPE_OTHER); return Heard(); }, "loading", ""},
      {"main frame starts", [](LoadTracker& t) { t.FrameStartedLoading("M"); return Heard(); }, "loading", ""},
      {"main frame navigated", [](LoadTracker& t) { return Heard(t.MainFrameNavigated("M", "http://a/")); },
       "loading", "address http://a/"},
      {"same address again", [](LoadTracker& t) { return Heard(t.MainFrameNavigated("M", "http://a/")); },
       "loading", ""},
      {"a subframe stops", [](LoadTracker& t) { return Heard(t.FrameStoppedLoading("S")); }, "loading", ""},
      {"document ready", [](LoadTracker& t) { t.DocumentReady(); return Heard(); }, "loading ready", ""},
      {"main frame stops", [](LoadTracker& t) { return Heard(t.FrameStoppedLoading("M")); },
       "completed succeeded ready", "finished succeeded http://a/"},
      {"it stops again", [](LoadTracker& t) { return Heard(t.FrameStoppedLoading("M")); },
       "completed succeeded ready", ""},
      {"a fragment", [](LoadTracker& t) { return Heard(t.NavigatedWithinDocument("M", "http://a/#x")); },
       "completed succeeded ready", "address http://a/#x"},
      {"a subframe's fragment", [](LoadTracker& t) { return Heard(t.NavigatedWithinDocument("S", "http://b/")); },
       "completed succeeded ready", ""},
  });
}

// Expects a failed answer to mark the load failed while it keeps loading, the reason to survive
// the error page's start and navigation, and the end to be heard only when that page stops, with
// its address. An ERR_ABORTED answer for the next load ends it at once as canceled, carrying the
// previous address.
TEST(LoadTracker, ANavigationErrorEndsWithTheErrorPageOrAsCanceled) {
  RunSteps({
      {"load", [](LoadTracker& t) { t.Begin(WKE_NAVIGATION_TYPE_OTHER); return Heard(); }, "loading", ""},
      {"frame known", [](LoadTracker& t) { t.SetMainFrame("M"); return Heard(); }, "loading", ""},
      {"refused", [](LoadTracker& t) { return Heard(t.NavigateAnswered(kFirst, "net::ERR_NAME_NOT_RESOLVED", false)); },
       "loading failed (net::ERR_NAME_NOT_RESOLVED)", ""},
      {"awaits its error page", [](LoadTracker& t) { return t.AwaitsErrorPage(kFirst) ? "awaits" : "not"; },
       "loading failed (net::ERR_NAME_NOT_RESOLVED)", "awaits"},
      {"the error page starts: the failure stays", [](LoadTracker& t) { t.FrameStartedLoading("M"); return Heard(); },
       "loading failed (net::ERR_NAME_NOT_RESOLVED)", ""},
      {"the error page", [](LoadTracker& t) { return Heard(t.MainFrameNavigated("M", "chrome-error://chromewebdata/")); },
       "loading failed (net::ERR_NAME_NOT_RESOLVED)", "address chrome-error://chromewebdata/"},
      {"it stops", [](LoadTracker& t) { return Heard(t.FrameStoppedLoading("M")); },
       "completed failed (net::ERR_NAME_NOT_RESOLVED)", "finished failed chrome-error://chromewebdata/ net::ERR_NAME_NOT_RESOLVED"},
      {"the fallback finds it ended", [](LoadTracker& t) { return Heard(t.FailIfStillLoading(kFirst)); },
       "completed failed (net::ERR_NAME_NOT_RESOLVED)", ""},
      {"next load", [](LoadTracker& t) { t.Begin(WKE_NAVIGATION_TYPE_OTHER); return Heard(); }, "loading", ""},
      {"aborted", [](LoadTracker& t) { return Heard(t.NavigateAnswered(kSecond, "net::ERR_ABORTED", false)); },
       "completed canceled", "finished canceled chrome-error://chromewebdata/"},
  });
}

// Expects an answer and a fallback naming the first, superseded load to leave the second
// untouched, and a same-document answer for the current load to end it as succeeded and ready with
// an empty url.
TEST(LoadTracker, AnAnswerForAnEarlierLoadChangesNothing) {
  RunSteps({
      {"first load", [](LoadTracker& t) { return std::to_string(t.Begin(WKE_NAVIGATION_TYPE_OTHER)); }, "loading", "1"},
      {"second load", [](LoadTracker& t) { return std::to_string(t.Begin(WKE_NAVIGATION_TYPE_OTHER)); }, "loading", "2"},
      {"the first one's error", [](LoadTracker& t) { return Heard(t.NavigateAnswered(kFirst, "net::ERR_FAILED", false)); },
       "loading", ""},
      {"the first one's fallback", [](LoadTracker& t) { return Heard(t.FailIfStillLoading(kFirst)); }, "loading", ""},
      {"the second is same-document", [](LoadTracker& t) { return Heard(t.NavigateAnswered(kSecond, "", true)); },
       "completed succeeded ready", "finished succeeded "},
  });
}

// Expects Cancel to mark the load canceled but its end to be heard only at the main frame's stop.
// After PageGone, FailInProgress ends the load as failed with reason "page crashed" and no url; a
// second call finds nothing to end.
TEST(LoadTracker, ARefusedNavigationEndsAsCanceledAndAGonePageAsFailed) {
  RunSteps({
      {"load", [](LoadTracker& t) { t.Begin(WKE_NAVIGATION_TYPE_OTHER); return Heard(); }, "loading", ""},
      {"main frame starts", [](LoadTracker& t) { t.FrameStartedLoading("M"); t.SetMainFrame("M"); return Heard(); },
       "loading", ""},
      {"the program refuses", [](LoadTracker& t) { t.Cancel(); return Heard(); }, "loading canceled", ""},
      {"it stops", [](LoadTracker& t) { return Heard(t.FrameStoppedLoading("M")); }, "completed canceled",
       "finished canceled "},
      {"load", [](LoadTracker& t) { t.Begin(WKE_NAVIGATION_TYPE_OTHER); return Heard(); }, "loading", ""},
      {"the renderer crashes", [](LoadTracker& t) { t.PageGone(); return Heard(t.FailInProgress()); },
       "completed failed (page crashed)", "finished failed  page crashed"},
      {"nothing under way to fail", [](LoadTracker& t) { return Heard(t.FailInProgress()); },
       "completed failed (page crashed)", ""},
  });
}

// The anchorClick request made during the reload is not used: after Finish the type is OTHER.
TEST(LoadTracker, TheNavigationTypeIsTheProgramsUntilItsLoadEndsThenThePagesOwn) {
  LoadTracker t;
  t.SetMainFrame("M");
  t.Begin(WKE_NAVIGATION_TYPE_RELOAD);
  t.NavigationRequested("M", "anchorClick");
  EXPECT_EQ(t.NextNavigationType(), WKE_NAVIGATION_TYPE_RELOAD);
  t.Finish(WKE_LOADING_SUCCEEDED);
  EXPECT_EQ(t.NextNavigationType(), WKE_NAVIGATION_TYPE_OTHER);
  const struct {
    const char* frame;
    const char* reason;
    int type;
  } requests[] = {
      {"M", "anchorClick", WKE_NAVIGATION_TYPE_LINKCLICK},  {"M", "formSubmissionPost", WKE_NAVIGATION_TYPE_FORMSUBMITTE},
      {"M", "formSubmissionGet", WKE_NAVIGATION_TYPE_FORMSUBMITTE}, {"M", "reload", WKE_NAVIGATION_TYPE_RELOAD},
      {"M", "scriptInitiated", WKE_NAVIGATION_TYPE_OTHER}, {"S", "anchorClick", WKE_NAVIGATION_TYPE_OTHER},
  };
  // Each row first records a scriptInitiated request on "M", so the expected type comes from the
  // row's own request. The "S" row still expecting OTHER shows that a subframe's request does not
  // replace the main frame's.
  for (const auto& r : requests) {
    SCOPED_TRACE(r.reason);
    t.NavigationRequested("M", "scriptInitiated");
    t.NavigationRequested(r.frame, r.reason);
    EXPECT_EQ(t.NextNavigationType(), r.type);
  }
}

// Expects a subframe's world to be ignored once a main frame is known, while "early" stays until
// "M" makes one. Destroying an unrelated world keeps the current one, and destroying the current
// world or clearing all of them leaves it empty.
TEST(LoadTracker, TheScriptWorldIsTheMainFramesUntilItsContextGoes) {
  LoadTracker t;
  t.ScriptWorldCreated("F", "early");  // before a main frame is known, any frame's
  EXPECT_EQ(t.ScriptWorld(), "early");
  t.SetMainFrame("M");
  t.ScriptWorldCreated("S", "sub");
  EXPECT_EQ(t.ScriptWorld(), "early");
  t.ScriptWorldCreated("M", "main");
  t.ScriptWorldDestroyed("sub");
  EXPECT_EQ(t.ScriptWorld(), "main");
  t.ScriptWorldDestroyed("main");
  EXPECT_EQ(t.ScriptWorld(), "");
  t.ScriptWorldCreated("M", "again");
  t.ScriptWorldsCleared();
  EXPECT_EQ(t.ScriptWorld(), "");
}

}  // namespace
