// The measurement export beside the contract (wke_frame_stats.h).
#include "export_support.h"
#include "wke_frame_stats.h"

using namespace wkechromium;

WKE_EXPORT bool WKE_CALL wkeChromiumFrameStats(wkeWebView handle, wkeFrameStats* stats) try {
  auto view = ViewOf(handle);
  // A null stats pointer fails like an unknown view, and *stats is then left untouched.
  if (!view || !stats) return false;
  FramePolicy& frames = view->Frames();
  FrameBuffer& frame = frames.Frame();
  // The four stamps are copied from the one last-painted frame, so they all describe that same
  // frame.
  const FrameStamps painted = frame.LastPainted();
  *stats = wkeFrameStats{frames.FramesReceived(), frame.PaintedCount(),     frame.OvertakenCount(),
                         frames.StillsRequested(), frames.StillsAnswered(), frames.InputSentMs(),
                         painted.chromiumMs,       painted.receivedMs,      painted.decodedMs,
                         painted.paintedMs};
  return true;
} WKE_FALLBACK(false)
