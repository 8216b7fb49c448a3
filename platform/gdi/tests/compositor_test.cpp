#include <gtest/gtest.h>

#include <vector>

#include "platform/compositor.h"
#include "testing/dib_section.h"
#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

struct Seen {
  HWND window;
  RECT screen;
  RECT clip;
  std::vector<uint32_t> pixels;
  platform::Blend blend;
};

std::vector<Seen> VisibleWindows() {
  std::vector<Seen> seen;
  platform::ForEachVisibleWindow([&](const platform::VisibleWindow& w) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < w.surface.height; ++y)
      pixels.insert(pixels.end(), w.surface.pixels + y * w.surface.stride,
                    w.surface.pixels + y * w.surface.stride + w.surface.width);
    seen.push_back({w.window, w.screenRect, w.clipRect, pixels, w.blend});
  });
  return seen;
}

const Seen* Find(const std::vector<Seen>& seen, HWND window) {
  for (const Seen& entry : seen)
    if (entry.window == window) return &entry;
  return nullptr;
}

class CompositorTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
  }
  RecordingWindows windows;
};

TEST_F(CompositorTest, DibSectionsOfBothRowOrdersReachTheWindowTheRightWayUp) {
  HWND window = windows.Create("view", WS_VISIBLE, {10, 20, 13, 22});  // 3 x 2
  const std::vector<uint32_t> image = {0xFF000001, 0xFF000002, 0xFF000003,   // top row
                                       0xFF000004, 0xFF000005, 0xFF000006};  // bottom row
  struct Case {
    const char* name;
    int height;  // negative: rows in memory from the top
  } cases[] = {{"top-down", -2}, {"bottom-up", 2}};
  for (const Case& c : cases) {
    DibSection picture(3, c.height);
    bool bottomUp = c.height > 0;
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 3; ++x) picture.Pixels()[(bottomUp ? 1 - row : row) * 3 + x] = image[row * 3 + x];
    HDC dc = GetDC(window);
    ASSERT_TRUE(BitBlt(dc, 0, 0, 3, 2, picture.Dc(), 0, 0, SRCCOPY)) << c.name;
    EXPECT_EQ(GetPixel(picture.Dc(), 0, 1), RGB(0, 0, 4)) << c.name;
    ReleaseDC(window, dc);
    auto seen = VisibleWindows();
    const Seen* view = Find(seen, window);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pixels, image) << c.name;
    EXPECT_EQ(view->screen.left, 10);
    EXPECT_EQ(view->screen.bottom, 22);
    EXPECT_EQ(view->blend, platform::Blend::Opaque);
  }
}

TEST_F(CompositorTest, WindowsComeParentsFirstAndLowerSiblingsFirstClippedToTheirParents) {
  HWND main = windows.Create("main", WS_VISIBLE, {100, 100, 300, 200});
  HWND lower = windows.Create("lower", WS_CHILD | WS_VISIBLE, {150, 50, 250, 150}, main);
  HWND upper = windows.Create("upper", WS_CHILD | WS_VISIBLE, {0, 0, 20, 20}, main);
  HWND inner = windows.Create("inner", WS_CHILD | WS_VISIBLE, {5, 5, 10, 10}, lower);
  HWND hidden = windows.Create("hidden", WS_CHILD, {0, 0, 20, 20}, main);
  auto seen = VisibleWindows();
  std::vector<HWND> order;
  for (const Seen& entry : seen) order.push_back(entry.window);
  EXPECT_EQ(order, (std::vector<HWND>{main, lower, inner, upper}));
  EXPECT_EQ(Find(seen, hidden), nullptr);
  const Seen* clipped = Find(seen, lower);
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(clipped->screen.right, 350);
  EXPECT_EQ(clipped->clip.right, 300);  // the parent's client ends there
  EXPECT_EQ(clipped->clip.bottom, 200);
  EXPECT_EQ(Find(seen, inner)->screen.left, 255);

  ShowWindow(main, SW_MINIMIZE);
  EXPECT_TRUE(VisibleWindows().empty());
}

TEST_F(CompositorTest, ScreenGenerationMovesWithWindowChangesOnly) {
  HWND window = windows.Create("view", WS_VISIBLE, {0, 0, 4, 4});
  DibSection picture(4, -4);
  DibSection other(4, -4);
  struct Step {
    const char* what;
    std::function<void()> action;
    bool changes;
  } steps[] = {
      {"blit between memory DCs", [&] { BitBlt(other.Dc(), 0, 0, 4, 4, picture.Dc(), 0, 0, SRCCOPY); }, false},
      {"blit into the window",
       [&] {
         HDC dc = GetDC(window);
         BitBlt(dc, 0, 0, 4, 4, picture.Dc(), 0, 0, SRCCOPY);
         ReleaseDC(window, dc);
       },
       true},
      {"move the window", [&] { MoveWindow(window, 5, 5, 4, 4, FALSE); }, true},
      {"hide it", [&] { ShowWindow(window, SW_HIDE); }, true},
      {"read a pixel", [&] { GetPixel(picture.Dc(), 0, 0); }, false},
  };
  for (const Step& step : steps) {
    uint64_t before = platform::ScreenGeneration();
    step.action();
    EXPECT_EQ(platform::ScreenGeneration() != before, step.changes) << step.what;
  }
}

TEST_F(CompositorTest, LayeredUpdateCopiesTheSourceAndBlendsPerPixel) {
  HWND plain = windows.Create("plain", WS_VISIBLE, {0, 0, 2, 2});
  HWND layered = windows.Create("layered", WS_VISIBLE, {40, 40, 42, 42});
  SetWindowLongW(layered, GWL_EXSTYLE, GetWindowLongW(layered, GWL_EXSTYLE) | WS_EX_LAYERED);
  DibSection picture(3, -2);
  const uint32_t premultiplied[] = {0x80400000, 0x00000000, 0xFF00FF00, 0x80004000, 0xFFFFFFFF, 0x40101010};
  std::copy(std::begin(premultiplied), std::end(premultiplied), picture.Pixels());

  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SIZE size{3, 2};
  POINT origin{0, 0};
  HDC dc = GetDC(layered);
  EXPECT_FALSE(UpdateLayeredWindow(plain, dc, nullptr, &size, picture.Dc(), &origin, 0, &blend, ULW_ALPHA));
  windows.Log().Clear();
  EXPECT_TRUE(UpdateLayeredWindow(layered, dc, nullptr, &size, picture.Dc(), &origin, 0, &blend, ULW_ALPHA));
  ReleaseDC(layered, dc);
  // The size given becomes the window's size.
  ExpectSequence(windows.Log().Take(), {{"layered", WM_SIZE, Arrival::Sent, kLParam, 0, MAKELPARAM(3, 2)}});

  auto seen = VisibleWindows();
  const Seen* view = Find(seen, layered);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->blend, platform::Blend::PerPixelAlpha);
  EXPECT_EQ(view->pixels, std::vector<uint32_t>(std::begin(premultiplied), std::end(premultiplied)));
  EXPECT_EQ(view->screen.right, 43);
  EXPECT_EQ(Find(seen, plain)->blend, platform::Blend::Opaque);
}

}  // namespace
