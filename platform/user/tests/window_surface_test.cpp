// The pixels of a window's surface across a resize: drawn with the stand-in's own
// FillSolidRect and read back from the window's device context, so Linux only.
#include <gtest/gtest.h>

#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

class WindowSurfaceTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
    a = windows.Create("a", WS_VISIBLE, {0, 0, 40, 30});
    DrainMessages();
  }
  RecordingWindows windows;
  HWND a = nullptr;
};

TEST_F(WindowSurfaceTest, ResizeKeepsPixelsAndInvalidates) {
  HDC dc = GetDC(a);
  RECT all{0, 0, 40, 30};
  FillSolidRect(dc, &all, RGB(0, 0, 255));
  ReleaseDC(a, dc);
  SetWindowPos(a, nullptr, 0, 0, 60, 40, SWP_NOMOVE | SWP_NOZORDER);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(a, &update, FALSE));
  EXPECT_EQ(update.right, 60);
  dc = GetDC(a);
  EXPECT_EQ(GetPixel(dc, 39, 29), RGB(0, 0, 255));  // kept
  EXPECT_EQ(GetPixel(dc, 50, 35), RGB(255, 255, 255));  // new: white
  EXPECT_EQ(GetPixel(dc, 60, 35), 0xFFFFFFFFu);  // outside
  ReleaseDC(a, dc);

  PAINTSTRUCT paint;
  HDC painting = BeginPaint(a, &paint);
  EXPECT_NE(painting, nullptr);
  EXPECT_EQ(paint.rcPaint.right, 60);
  EXPECT_FALSE(GetUpdateRect(a, &update, FALSE));
  EXPECT_TRUE(EndPaint(a, &paint));
}

}  // namespace
