#include "frame_policy.h"

#include <algorithm>
#include <chrono>

namespace wkechromium {

std::shared_ptr<FramePolicy> FramePolicy::Make(std::shared_ptr<ViewSession> session, Deadlines& deadlines,
                                               std::shared_ptr<ViewNotifier> notifier, DeviceScale scale) {
  return std::shared_ptr<FramePolicy>(new FramePolicy(std::move(session), deadlines, std::move(notifier), scale));
}

FramePolicy::FramePolicy(std::shared_ptr<ViewSession> session, Deadlines& deadlines,
                         std::shared_ptr<ViewNotifier> notifier, DeviceScale scale)
    : session(std::move(session)), deadlines(deadlines), notifier(std::move(notifier)), scale(scale) {
  // Chromium's picture of a CSS side c is ceil(c * factor) device pixels.
  if (!scale.IsOne()) frame.AllowOverhang(1);
}

Json FramePolicy::DeviceMetrics() const {
  // Chromium reads a zero size as "no override"; an empty view keeps a 1-pixel page.
  return {{"width", std::max(scale.CssSide(width.load()), 1)},
          {"height", std::max(scale.CssSide(height.load()), 1)},
          {"deviceScaleFactor", scale.Factor()},
          {"mobile", false}};
}

bool FramePolicy::Resize(int newWidth, int newHeight) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  bool sameWidth = width.exchange(newWidth) == newWidth;
  bool sameHeight = height.exchange(newHeight) == newHeight;
  if (sameWidth && sameHeight) return false;
  resizePending.store(true);
  viewSizeShown.store(false);
  return true;
}

void FramePolicy::StartScreencast(bool restart) {
  if (restart) session->Post("Page.stopScreencast");
  session->Post("Page.startScreencast", {{"format", transparent.load() ? "png" : "jpeg"}, {"everyNthFrame", 1}});
}

void FramePolicy::RequestStill() {
  int w = std::max(width.load(), 1), h = std::max(height.load(), 1);
  uint64_t moving = movingFrames.load();
  std::weak_ptr<FramePolicy> weak = weak_from_this();
  auto store = [weak, w, h, moving](const Reply& r) {
    auto self = weak.lock();
    if (self) self->stillsAnswered.fetch_add(1);
    if (!self || !r.ok || std::max(self->width.load(), 1) != w || std::max(self->height.load(), 1) != h) return;
    // The page moved on while the still was taken: the still after that frame counts.
    if (self->movingFrames.load() != moving) return;
    if (auto data = r.result.find("data"); data != r.result.end() && data->is_string())
      self->frame.StoreBase64Png(data->get_ref<const std::string&>(), w, h, false,
                                 {0, self->session->Connection().MessageReadMs()});
  };
  stillsRequested.fetch_add(1);
  if (scale.IsOne()) {
    session->Post("Page.captureScreenshot", {{"format", "png"}, {"optimizeForSpeed", true}}, store);
    return;
  }
  // Unclipped, the still's side is rounded its own way, a pixel under the view's at some
  // sizes; a clip of the view's side in CSS pixels is exactly the view. A clip is placed
  // in the document: at the visual viewport's place.
  session->Post("Page.getLayoutMetrics", Json::object(), [weak, w, h, store](const Reply& metrics) {
    auto self = weak.lock();
    if (!self) return;
    if (!metrics.ok || !metrics.result.is_object()) {
      self->stillsAnswered.fetch_add(1);
      return;
    }
    Json viewport = metrics.result.value("cssVisualViewport", Json::object());
    if (!viewport.is_object()) viewport = Json::object();
    const Json clip = {{"x", viewport.value("pageX", 0.0)},
                       {"y", viewport.value("pageY", 0.0)},
                       {"width", self->scale.ToCss(w)},
                       {"height", self->scale.ToCss(h)},
                       {"scale", 1}};
    self->session->Post("Page.captureScreenshot", {{"format", "png"}, {"clip", clip}, {"optimizeForSpeed", true}},
                        store);
  });
}

void FramePolicy::RequestStillAfter(int delayMs) {
  std::weak_ptr<FramePolicy> weak = weak_from_this();
  deadlines.After(delayMs, [weak] {
    if (auto self = weak.lock()) self->RequestStill();
  });
}

void FramePolicy::ResendSizeUnlessShownAfter(int delayMs) {
  std::weak_ptr<FramePolicy> weak = weak_from_this();
  deadlines.After(delayMs, [weak] {
    auto self = weak.lock();
    if (self && !self->viewSizeShown.load()) self->SendDeviceMetrics();
  });
}

void FramePolicy::ExpectSettling() { AwaitStill(movingFrames.fetch_add(1) + 1); }

void FramePolicy::AwaitStill(uint64_t moving) {
  const uint64_t inputs = inputsSent.load();
  std::weak_ptr<FramePolicy> weak = weak_from_this();
  deadlines.After(kSettledMs, [weak, moving, inputs] {
    auto self = weak.lock();
    if (!self || self->movingFrames.load() != moving) return;
    // Input sent meanwhile is on its way to a frame of its own: a still now would make
    // Chromium draw the page again beside that frame. It waits until input has settled
    // too (a frame the input brings starts its own wait).
    if (self->inputsSent.load() != inputs) return self->AwaitStill(moving);
    self->RequestStill();
  });
}

void FramePolicy::InputSent() {
  inputSentMs.store(SteadyMs());
  inputsSent.fetch_add(1);
  // One check at a time: any frame after it shows the screencast alive.
  if (inputWatched.exchange(true)) return;
  const uint64_t seen = screencastFrames.load();
  std::weak_ptr<FramePolicy> weak = weak_from_this();
  deadlines.After(kInputFrameBoundMs, [weak, seen] {
    auto self = weak.lock();
    if (!self) return;
    self->inputWatched.store(false);
    if (self->screencastFrames.load() != seen) return;
    self->StartScreencast(true);
    self->RequestStill();
  });
}

void FramePolicy::OnScreencastFrame(std::string_view image, const Json& params) {
  screencastFrames.fetch_add(1);
  FrameStamps stamps;
  stamps.receivedMs = session->Connection().MessageReadMs();
  // Chromium's time stamp is wall-clock seconds: moved onto the steady clock here.
  if (auto metadata = params.find("metadata"); metadata != params.end() && metadata->is_object())
    if (auto swapped = metadata->find("timestamp"); swapped != metadata->end() && swapped->is_number()) {
      const double wallMs =
          std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
      stamps.chromiumMs = SteadyMs() - (wallMs - swapped->get<double>() * 1000.0);
    }
  // Acknowledged at once: Chromium makes the next frame while this one is decoded.
  session->Post("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", Json(0))}});
  if (OfAnotherSize(params)) return;
  // A frame like the one before changes nothing (a still brings one, for instance);
  // nor may it replace the exact still that followed that one.
  if (image == lastImage) return;
  if (!frame.StoreBase64Image(image, std::max(width.load(), 1), std::max(height.load(), 1), stamps)) return;
  lastImage.assign(image);
  if (IsBase64Jpeg(image)) ExpectSettling();
  if (!transparent.load() || !notifier->Wants(Notification::PaintUpdated)) return;
  if (paintPending.exchange(true)) return;  // one paint notice at a time; it shows the newest image
  notifier->PaintUpdated(weak_from_this());
}

bool FramePolicy::OfAnotherSize(const Json& params) {
  auto metadata = params.find("metadata");
  if (metadata == params.end() || !metadata->is_object()) return false;
  // The frame's size is given in CSS pixels; its picture is in device pixels.
  const double frameWidth = metadata->value("deviceWidth", -1.0), frameHeight = metadata->value("deviceHeight", -1.0);
  if (frameWidth < 0 || frameHeight < 0) return false;
  if (frame.Covers(scale.ToDevice(frameWidth), scale.ToDevice(frameHeight), std::max(width.load(), 1),
                   std::max(height.load(), 1))) {
    viewSizeShown.store(true);
    return false;
  }
  if (viewSizeShown.exchange(false)) SendDeviceMetrics();
  return true;
}

bool FramePolicy::PictureSize(int& pictureWidth, int& pictureHeight) {
  paintPending.store(false);
  pictureWidth = width.load();
  pictureHeight = height.load();
  return pictureWidth > 0 && pictureHeight > 0;
}

void FramePolicy::CopyPicture(void* bits, int pictureWidth, int pictureHeight) {
  frame.CopyTo(bits, pictureWidth, pictureHeight, 0, 0, false);
}

}  // namespace wkechromium
