// Pixels out through wkePaint2, and mouse and keyboard input in.
#include <vector>

#include "engine_fixture.h"

namespace {

const char kRedBlockPage[] = R"(<!DOCTYPE html><html><body style="margin:0;background:#fff">
<div style="position:absolute;left:50px;top:60px;width:100px;height:80px;background:#f00"></div>
<div style="position:absolute;left:300px;top:200px;width:40px;height:40px;background:#0000ff"></div>
</body></html>)";

const char kFormPage[] = R"(<!DOCTYPE html><html><body style="margin:0">
<button id="b" style="position:absolute;left:20px;top:20px;width:120px;height:40px"
  onclick="window.clicks = (window.clicks || 0) + 1">press</button>
<input id="field" style="position:absolute;left:20px;top:100px;width:300px;height:30px">
</body></html>)";

class PaintInputTest : public EngineFixture {
 protected:
  struct Pixel {
    uint8_t b, g, r, a;
  };
  // Paints until the pixel at (x, y) has the expected colour or the bound passes.
  bool WaitForPixel(int x, int y, Pixel want, int pitch, Pixel* seen) {
    int w = wke.wkeGetWidth(view), h = wke.wkeGetHeight(view);
    int rowBytes = pitch ? pitch : w * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * h);
    return PumpUntil(
        [&] {
          wke.wkePaint2(view, bits.data(), pitch);
          const uint8_t* p = &bits[static_cast<size_t>(y) * rowBytes + x * 4];
          *seen = {p[0], p[1], p[2], p[3]};
          return seen->b == want.b && seen->g == want.g && seen->r == want.r && seen->a == want.a;
        },
        10000);
  }
};

TEST_F(PaintInputTest, RedBlockGivesRedPixelsWhereItIs) {
  server->Route("/red", kRedBlockPage);
  ASSERT_TRUE(LoadAndWait(server->Url("/red")));
  EXPECT_EQ(wke.wkeGetWidth(view), 640);
  EXPECT_EQ(wke.wkeGetHeight(view), 480);
  struct Case {
    int x, y, pitch;
    Pixel colour;
  } cases[] = {
      {60, 70, 0, {0, 0, 255, 255}},          {149, 139, 0, {0, 0, 255, 255}},
      {150, 140, 0, {255, 255, 255, 255}},    {10, 10, 0, {255, 255, 255, 255}},
      {320, 220, 0, {255, 0, 0, 255}},        {100, 100, 640 * 4 + 64, {0, 0, 255, 255}},
      {320, 220, 640 * 4 + 64, {255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " pitch " << c.pitch);
    Pixel seen{};
    EXPECT_TRUE(WaitForPixel(c.x, c.y, c.colour, c.pitch, &seen))
        << "saw b" << int(seen.b) << " g" << int(seen.g) << " r" << int(seen.r) << " a" << int(seen.a);
  }
  // Painting takes the dirty mark away; asking for a repaint puts it back.
  std::vector<uint8_t> bits(640 * 480 * 4);
  wke.wkePaint2(view, bits.data(), 0);
  EXPECT_FALSE(wke.wkeIsDirty(view));
  wke.wkeSetDirty(view, true);
  EXPECT_TRUE(wke.wkeIsDirty(view));
}

// The page turns green once it is narrow and does not overflow the small size, so a
// green corner shows a frame of the new size (scroll bars would grey the corner).
const char kNarrowGreenPage[] = R"(<!DOCTYPE html><html><head><style>
body { margin: 0; background: #fff } @media (max-width: 300px) { body { background: #0f0 } }
</style></head><body>
<div style="position:absolute;left:50px;top:60px;width:100px;height:80px;background:#f00"></div>
</body></html>)";

TEST_F(PaintInputTest, ResizedViewPaintsItsNewSize) {
  server->Route("/narrow", kNarrowGreenPage);
  ASSERT_TRUE(LoadAndWait(server->Url("/narrow")));
  Pixel seen{};
  EXPECT_TRUE(WaitForPixel(199, 149, {255, 255, 255, 255}, 0, &seen));
  wke.wkeResize(view, 200, 150);
  EXPECT_EQ(wke.wkeGetWidth(view), 200);
  EXPECT_EQ(wke.wkeGetHeight(view), 150);
  EXPECT_TRUE(PumpUntil([&] { return RunInt("window.innerWidth") == 200 && RunInt("window.innerHeight") == 150; },
                        5000));
  EXPECT_TRUE(WaitForPixel(199, 149, {0, 255, 0, 255}, 0, &seen))
      << "saw b" << int(seen.b) << " g" << int(seen.g) << " r" << int(seen.r) << " a" << int(seen.a);
  EXPECT_TRUE(WaitForPixel(100, 100, {0, 0, 255, 255}, 0, &seen))
      << "saw b" << int(seen.b) << " g" << int(seen.g) << " r" << int(seen.r) << " a" << int(seen.a);
  wke.wkeResize(view, 640, 480);
}

// One-pixel stripes of red and blue, which no JPEG keeps apart, moved in whole-pixel
// steps for two seconds (past the stills the view's resize takes) and then still, 12
// pixels to the right.
const char kStripesThatStopPage[] = R"(<!DOCTYPE html><html><head><style>
body { margin: 0; background: #fff }
#s { position: absolute; left: 0; top: 40px; width: 400px; height: 100px;
     background: repeating-linear-gradient(90deg, #c04040 0 1px, #4040c0 1px 2px);
     animation: go 2s steps(8) forwards }
@keyframes go { from { left: 0 } to { left: 12px } }
</style></head><body><div id="s"></div></body></html>)";

TEST_F(PaintInputTest, APageThatStopsMovingEndsOnAnExactFrame) {
  server->Route("/stripes", kStripesThatStopPage);
  ASSERT_TRUE(LoadAndWait(server->Url("/stripes")));
  std::vector<uint8_t> bits(640 * 480 * 4);
  auto exact = [&] {
    wke.wkePaint2(view, bits.data(), 0);
    for (int x = 12; x < 412; ++x) {
      const uint8_t* p = &bits[(90 * 640 + x) * 4];
      const bool red = (x - 12) % 2 == 0;
      if (p[0] != (red ? 0x40 : 0xC0) || p[1] != 0x40 || p[2] != (red ? 0xC0 : 0x40) || p[3] != 255) return false;
    }
    return true;
  };
  EXPECT_TRUE(PumpUntil(exact, 10000));
  // It stays so: the page no longer moves, and no later frame replaces the still.
  PumpUntil([] { return false; }, 500);
  EXPECT_TRUE(exact());
}

TEST_F(PaintInputTest, ClickAtTheButtonRunsItsHandler) {
  server->Route("/form", kFormPage);
  ASSERT_TRUE(LoadAndWait(server->Url("/form")));
  EXPECT_TRUE(wke.wkeFireMouseEvent(view, 0x200, 80, 40, 0));
  EXPECT_TRUE(wke.wkeFireMouseEvent(view, 0x201, 80, 40, 0x01));
  EXPECT_TRUE(wke.wkeFireMouseEvent(view, 0x202, 80, 40, 0));
  EXPECT_TRUE(PumpUntil([&] { return RunInt("window.clicks") == 1; }, 5000));
  // A press beside the button does nothing.
  wke.wkeFireMouseEvent(view, 0x201, 400, 300, 0x01);
  wke.wkeFireMouseEvent(view, 0x202, 400, 300, 0);
  // Input keeps its order: once a later click on the button has counted, the press
  // beside it has been handled too, and added nothing.
  wke.wkeFireMouseEvent(view, 0x201, 80, 40, 0x01);
  wke.wkeFireMouseEvent(view, 0x202, 80, 40, 0);
  EXPECT_TRUE(PumpUntil([&] { return RunInt("window.clicks") >= 2; }, 5000));
  EXPECT_EQ(RunInt("window.clicks"), 2);
}

TEST_F(PaintInputTest, TypedKeysAndCommittedChineseReachTheField) {
  server->Route("/form", kFormPage);
  ASSERT_TRUE(LoadAndWait(server->Url("/form")));
  wke.wkeSetFocus(view);
  wke.wkeFireMouseEvent(view, 0x201, 100, 115, 0x01);
  wke.wkeFireMouseEvent(view, 0x202, 100, 115, 0);
  // Input is sent without waiting for the page: its effect is seen a moment later.
  ASSERT_TRUE(PumpUntil([&] { return RunText("document.activeElement.id") == "field"; }, 5000));
  auto type = [&](unsigned vk, char16_t ch) {
    wke.wkeFireKeyDownEvent(view, vk, 0, false);
    if (ch) wke.wkeFireKeyPressEvent(view, ch, 0, false);
    wke.wkeFireKeyUpEvent(view, vk, 0, false);
  };
  type('A', u'a');
  type('B', u'b');
  type(0x08, 0);  // backspace
  type('C', u'c');
  // An input method commits its text as characters.
  wke.wkeFireKeyPressEvent(view, 0x4E2D, 0, false);
  wke.wkeFireKeyPressEvent(view, 0x6587, 0, false);
  EXPECT_TRUE(PumpUntil([&] { return RunText("document.getElementById('field').value") == "ac中文"; }, 5000))
      << RunText("document.getElementById('field').value");
  wkeRect caret = wke.wkeGetCaretRect(view);
  EXPECT_GE(caret.x, 20);
  EXPECT_GE(caret.y, 100);
  EXPECT_GT(caret.h, 0);
  EXPECT_LE(caret.y + caret.h, 131);
}

TEST_F(PaintInputTest, WheelTowardsTheUserScrollsDown) {
  server->Route("/tall", "<!DOCTYPE html><body style='margin:0'><div style='height:5000px'>tall</div></body>");
  ASSERT_TRUE(LoadAndWait(server->Url("/tall")));
  EXPECT_EQ(RunInt("window.scrollY"), 0);
  EXPECT_TRUE(wke.wkeFireMouseWheelEvent(view, 100, 100, -120, 0));
  EXPECT_TRUE(PumpUntil([&] { return RunInt("window.scrollY") > 0; }, 5000));
  EXPECT_GT(wke.wkeGetContentHeight(view), 4000);
}

}  // namespace
