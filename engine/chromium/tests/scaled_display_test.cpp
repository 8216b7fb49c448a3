// The page on a display of 144 DPI (Windows at 150 %): laid out in CSS pixels of 1.5
// device pixels each, painted one to one into the view's device pixels, and a click
// landing where it was pointed at.
#include <vector>

#include "engine_fixture.h"

namespace {

const char kBlockPage[] = R"(<!DOCTYPE html><html><body style="margin:0;background:#fff">
<div id="block" style="position:absolute;left:10px;top:10px;width:100px;height:20px;background:#0000ff"></div>
<script>
document.getElementById('block').addEventListener('mousedown',
    e => { window.pressedAt = Math.round(e.offsetX) + ',' + Math.round(e.offsetY); });
</script>
</body></html>)";

// Run with PROMO_SCREEN_DPI=144 (the build's test list sets it).
class ScaledDisplayTest : public EngineFixture {
 protected:
  // The blue pixels of one row of the painted view, as [first, last].
  static bool BlueSpan(const std::vector<uint32_t>& bits, int width, int row, int& first, int& last) {
    first = -1;
    last = -1;
    for (int x = 0; x < width; ++x) {
      if (bits[static_cast<size_t>(row) * width + x] != 0xFF0000FFu) continue;
      if (first < 0) first = x;
      last = x;
    }
    return first >= 0;
  }
};

TEST_F(ScaledDisplayTest, ThePageIsDrawnAtTheDisplaysDensityAndAClickLandsWhereItPointed) {
  server->Route("/block", kBlockPage);
  ASSERT_TRUE(LoadAndWait(server->Url("/block")));
  EXPECT_EQ(wke.wkeGetWidth(view), 640);
  EXPECT_EQ(RunInt("innerWidth"), 427);  // 640 / 1.5, rounded up
  EXPECT_EQ(RunInt("devicePixelRatio * 100"), 150);

  // The block, 100 x 20 CSS pixels at (10, 10), is 150 x 30 device pixels at (15, 15).
  std::vector<uint32_t> bits(640 * 480);
  int first = -1, last = -1, top = -1, bottom = -1;
  ASSERT_TRUE(PumpUntil(
      [&] {
        wke.wkePaint2(view, bits.data(), 0);
        if (!BlueSpan(bits, 640, 30, first, last)) return false;
        top = bottom = -1;
        for (int y = 0; y < 480; ++y) {
          if (bits[static_cast<size_t>(y) * 640 + 90] != 0xFF0000FFu) continue;
          if (top < 0) top = y;
          bottom = y;
        }
        return first == 15 && last == 164 && top == 15 && bottom == 44;
      },
      10000))
      << "blue from x " << first << " to " << last << ", y " << top << " to " << bottom;

  // A press at device (90, 39) is CSS (60, 26): 50 and 16 into the block.
  EXPECT_TRUE(wke.wkeFireMouseEvent(view, 0x200, 90, 39, 0));
  EXPECT_TRUE(wke.wkeFireMouseEvent(view, 0x201, 90, 39, 0x01));
  EXPECT_TRUE(wke.wkeFireMouseEvent(view, 0x202, 90, 39, 0));
  EXPECT_TRUE(PumpUntil([&] { return RunText("String(window.pressedAt)") == "50,16"; }, 5000))
      << RunText("String(window.pressedAt)");
}

TEST_F(ScaledDisplayTest, AResizedViewKeepsThePageAtTheDisplaysDensity) {
  server->Route("/block", kBlockPage);
  ASSERT_TRUE(LoadAndWait(server->Url("/block")));
  wke.wkeResize(view, 301, 203);
  std::vector<uint32_t> bits(301 * 203);
  // The page takes its new size in its own time.
  EXPECT_TRUE(PumpUntil([&] { return RunInt("innerWidth") == 201 && RunInt("innerHeight") == 135; }, 10000))
      << RunInt("innerWidth") << " x " << RunInt("innerHeight");
  int first = -1, last = -1;
  EXPECT_TRUE(PumpUntil(
      [&] {
        wke.wkePaint2(view, bits.data(), 0);
        return BlueSpan(bits, 301, 30, first, last) && first == 15 && last == 164 && bits[300] == 0xFFFFFFFFu &&
               bits[202u * 301 + 300] == 0xFFFFFFFFu;
      },
      10000))
      << "blue from x " << first << " to " << last;
  wke.wkeResize(view, 640, 480);
}

}  // namespace
