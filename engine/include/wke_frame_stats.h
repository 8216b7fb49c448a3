// What the Chromium engine tells a measurement about one view's frames. It is no part
// of the engine contract: the program never calls it; the benchmarks look it up by name
// in the module ("wkeChromiumFrameStats") and go without it where an engine lacks it.
#pragma once

#include "wke.h"

struct wkeFrameStats {
  // Counts since the view was made.
  unsigned long long framesReceived;   // screencast frames read from the pipe
  unsigned long long framesPainted;    // images a paint copied out
  unsigned long long framesOvertaken;  // images a newer one replaced before any paint took them
  unsigned long long stillsRequested;  // exact stills asked of Chromium
  unsigned long long stillsAnswered;
  // Milliseconds of the monotonic clock (CLOCK_MONOTONIC on Linux); 0 where unknown.
  double inputSentMs;  // the latest key or press sent to the page
  // The image the latest paint took: Chromium's own time stamp of it, when its message
  // was read from the pipe, when its pixels were stored, when a paint copied it out.
  double frameChromiumMs;
  double frameReceivedMs;
  double frameDecodedMs;
  double framePaintedMs;
};

typedef bool(WKE_CALL* wkeFrameStatsFunction)(wkeWebView webView, wkeFrameStats* stats);
