#include "resize_policy.h"

#include <algorithm>
#include <string>

namespace wkechromium {

void ResizePolicy::Resize(int width, int height) {
  if (!frames->Resize(width, height)) return;
  frames->SendDeviceMetrics();
  // The screencast can stall after a size change: it is started again at the new size.
  frames->StartScreencast(true);
  // The screencast does not always send a frame after a size change, and a still taken
  // at once can show the page before its new layout: later ones follow.
  frames->RequestStill();
  frames->RequestStillAfter(250);
  frames->ResendSizeUnlessShownAfter(1000);
  frames->RequestStillAfter(1000);
}

void ResizePolicy::AwaitNewPicture(bool pageGone) {
  if (!frames->TakeResizePending() || !session->IsAlive() || pageGone) return;
  FrameBuffer& frame = frames->Frame();
  const int w = std::max(frames->Width(), 1), h = std::max(frames->Height(), 1);
  // The page reports the new size and has drawn two frames at it: its picture, taken
  // now, shows the new layout. Screencast images of the new size can still show the
  // old one; they are the fallback when the page does not answer within the bound.
  if (!TakeLaidOutPicture(w, h) && frame.WaitForSize(w, h, kFrameBoundMs))
    frame.WaitForSize(w, h, kSettleMs, frame.FrameCount());
}

bool ResizePolicy::TakeLaidOutPicture(int w, int h) {
  // The page reports the new size and has drawn two frames at it; it answers with where
  // it is scrolled to. At a scale above 1 Chromium sizes the page from its picture,
  // which can make it a CSS pixel larger than asked.
  const DeviceScale& scale = frames->Scale();
  const std::string script =
      "new Promise(done => { const until = Date.now() + " + std::to_string(kFrameBoundMs) +
      "; const [w, h, slack] = [" + std::to_string(scale.CssSide(w)) + ", " + std::to_string(scale.CssSide(h)) +
      ", " + (scale.IsOne() ? "0" : "1") + "];"
      " const near = (a, b) => a >= b && a <= b + slack;"
      " const check = () => (near(innerWidth, w) && near(innerHeight, h)) ?"
      " requestAnimationFrame(() => requestAnimationFrame(() => done([scrollX, scrollY]))) :"
      " Date.now() > until ? done(null) : setTimeout(check, 10);"
      " check(); })";
  Reply laidOut = session->Call("Runtime.evaluate",
                                {{"expression", script}, {"awaitPromise", true}, {"returnByValue", true}},
                                kFrameBoundMs + 1000);
  if (!laidOut.ok || !laidOut.result.is_object()) return false;
  const Json& result = laidOut.result.value("result", Json::object());
  const Json scroll = result.is_object() ? result.value("value", Json()) : Json();
  if (!scroll.is_array() || scroll.size() != 2 || !scroll[0].is_number() || !scroll[1].is_number()) return false;
  // A picture of the area drawn for it, the view's size in device pixels. The compositor
  // can still hold the old frame stretched to the new size for a moment: pictures are
  // taken until two in a row agree.
  Json clip = {{"x", scroll[0]}, {"y", scroll[1]}, {"width", scale.ToCss(w)}, {"height", scale.ToCss(h)}, {"scale", 1}};
  std::string last;
  for (int attempt = 0; attempt < kLaidOutPictures; ++attempt) {
    Reply shot = session->Call("Page.captureScreenshot",
                               {{"format", "png"}, {"clip", clip}, {"captureBeyondViewport", true}}, kFrameBoundMs);
    if (!shot.ok || !shot.result.is_object()) return false;
    auto data = shot.result.find("data");
    if (data == shot.result.end() || !data->is_string()) return false;
    if (data->get_ref<const std::string&>() == last) break;
    last = data->get<std::string>();
  }
  return frames->Frame().StoreBase64Png(last, w, h, true);
}

}  // namespace wkechromium
