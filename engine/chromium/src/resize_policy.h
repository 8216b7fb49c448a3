// How a new size of the view reaches the page and its picture. Chromium takes a
// resize in its own time and its screencast can stall or lag behind it: the page gets
// its new metrics, the screencast starts anew at the new size, and stills follow now
// and later. The first paint after a new size waits, bounded, for a picture that shows
// the page laid out anew, rather than copy the old one into a larger area. Both run on
// the program's thread.
#pragma once

#include <memory>

#include "frame_policy.h"
#include "view_session.h"

namespace wkechromium {

class ResizePolicy {
 public:
  // How long a paint waits for the page to lay itself out at the new size, and then
  // for the screencast to settle when the page did not answer.
  static constexpr int kFrameBoundMs = 3000;
  static constexpr int kSettleMs = 1500;
  // Pictures taken at most until two in a row agree.
  static constexpr int kLaidOutPictures = 4;

  ResizePolicy(std::shared_ptr<ViewSession> session, std::shared_ptr<FramePolicy> frames)
      : session(std::move(session)), frames(std::move(frames)) {}

  // The view's new size in device pixels; nothing when it is the size it had.
  void Resize(int width, int height);
  // Before a paint: the first after a new size waits for the picture of that size
  // (unless Chromium or the page is gone, when there is nothing to wait for).
  void AwaitNewPicture(bool pageGone);

 private:
  // The page's own picture once it reports the new size and has drawn at it; false
  // when it did not answer in time or answered out of shape.
  bool TakeLaidOutPicture(int width, int height);

  const std::shared_ptr<ViewSession> session;
  const std::shared_ptr<FramePolicy> frames;
};

}  // namespace wkechromium
