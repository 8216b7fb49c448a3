// How the view's picture comes from Chromium and reaches the frame buffer the paints
// copy from: the screencast (JPEG frames while the page moves, quick to make and to
// decode; PNG for a transparent view, as JPEG has no alpha), an exact still once the
// page has settled, after a load and after a resize, and a paint notice per new image
// of a transparent view. Frames and replies arrive on the reader thread; the size and
// the transparency are set on the program's thread and read on both.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device_scale.h"
#include "frame_buffer.h"
#include "page_host.h"
#include "view_notifier.h"
#include "view_session.h"

namespace wkechromium {

class FramePolicy : public PictureSource, public std::enable_shared_from_this<FramePolicy> {
 public:
  // Without a new frame for this long a page has stopped moving (at 60 frames a second
  // one comes every 17 ms).
  static constexpr int kSettledMs = 120;

  // Held by a shared pointer: replies and deadlines reach it through a weak one.
  static std::shared_ptr<FramePolicy> Make(std::shared_ptr<ViewSession> session, Deadlines& deadlines,
                                           std::shared_ptr<ViewNotifier> notifier, DeviceScale scale = {});

  FrameBuffer& Frame() { return frame; }

  // The view's size, in device pixels.
  int Width() const { return width.load(); }
  int Height() const { return height.load(); }
  const DeviceScale& Scale() const { return scale; }
  // Emulation.setDeviceMetricsOverride's parameters for the view's size: the page in
  // CSS pixels at the display's scale, its picture covering the view.
  Json DeviceMetrics() const;
  // Gives the page those metrics.
  void SendDeviceMetrics() { session->Post("Emulation.setDeviceMetricsOverride", DeviceMetrics()); }
  // The view's new size (negative sides count as 0); false when it is the size it had.
  // A new size makes the next paint wait (bounded) for an image of that size.
  bool Resize(int newWidth, int newHeight);
  // True once after a resize: the paint that takes it waits for the new image.
  bool TakeResizePending() { return resizePending.exchange(false); }
  bool Transparent() const { return transparent.load(); }
  // False when the view was already so.
  bool SetTransparent(bool value) { return transparent.exchange(value) != value; }

  // Starts the page's screencast in the view's format; with `restart` it is stopped
  // first, so that it starts anew at the view's size and format.
  void StartScreencast(bool restart);
  // Asks for one screenshot of the page at the view's current size, as PNG encoded for
  // speed rather than size (at a scale above 1, of the visual viewport's place, so
  // that it is the view's size); it becomes
  // the image unless the size changed or a newer frame came meanwhile. The screencast
  // alone can stall, and a page that does not change sends no more frames.
  void RequestStill();
  // A still taken later, once the page has laid itself out anew.
  void RequestStillAfter(int delayMs);
  // Later, unless a frame of the view's size has come by then, the page gets the view's
  // size again (Chromium can lose a size under load: see OfAnotherSize).
  void ResendSizeUnlessShownAfter(int delayMs);
  // Page.screencastFrame: its image's base64 text, and the rest of its parameters.
  void OnScreencastFrame(std::string_view image, const Json& params);
  // A key or a press sent to the page. The screencast can stall (it does at times after
  // a resize, with the full browser): a page that changed would then keep its old
  // picture. When no frame at all follows within kInputFrameBoundMs, the screencast is
  // started anew and a still taken.
  void InputSent();
  static constexpr int kInputFrameBoundMs = 500;

  // Counts for measurements: stills asked for and answered, and when input was last
  // sent (steady clock, ms).
  uint64_t StillsRequested() const { return stillsRequested.load(); }
  uint64_t StillsAnswered() const { return stillsAnswered.load(); }
  uint64_t FramesReceived() const { return screencastFrames.load(); }
  double InputSentMs() const { return inputSentMs.load(); }

  // The paint notice's picture (owner thread).
  bool PictureSize(int& pictureWidth, int& pictureHeight) override;
  void CopyPicture(void* bits, int pictureWidth, int pictureHeight) override;

 private:
  FramePolicy(std::shared_ptr<ViewSession> session, Deadlines& deadlines, std::shared_ptr<ViewNotifier> notifier,
              DeviceScale scale);
  // After a JPEG frame: when no other frame and no input follow within the settling
  // time, the page has stopped moving and an exact still replaces the approximation.
  void ExpectSettling();
  void AwaitStill(uint64_t moving);
  // Whether a frame (its metadata) shows the page at another size than the view's. Under
  // load Chromium can lay the page out again at a size it was given before the latest:
  // frames of the view's size come, then only ones of the old size, for good. Such a
  // frame after one of the view's size gives Chromium the view's size once more.
  bool OfAnotherSize(const Json& params);

  const std::shared_ptr<ViewSession> session;
  Deadlines& deadlines;
  const std::shared_ptr<ViewNotifier> notifier;
  const DeviceScale scale;
  FrameBuffer frame;
  // Each of these is read and written on its own; none depends on another's value.
  std::atomic<int> width{800};
  std::atomic<int> height{600};
  std::atomic<bool> transparent{false};
  std::atomic<bool> resizePending{false};
  std::atomic<bool> paintPending{false};  // a paint notice is queued: it shows the newest image
  // JPEG frames taken so far: a still asked for before the latest one is stale.
  std::atomic<uint64_t> movingFrames{0};
  std::atomic<uint64_t> screencastFrames{0};  // every frame received
  std::atomic<bool> inputWatched{false};      // an input's check for a frame is pending
  std::atomic<bool> viewSizeShown{false};     // a frame of the view's size came since the last resize
  std::atomic<uint64_t> stillsRequested{0};
  std::atomic<uint64_t> stillsAnswered{0};
  std::atomic<double> inputSentMs{0};
  std::atomic<uint64_t> inputsSent{0};
  std::string lastImage;  // the latest frame's base64 text (reader thread only)
};

}  // namespace wkechromium
