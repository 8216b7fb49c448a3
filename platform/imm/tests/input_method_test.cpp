#include <gtest/gtest.h>

#include "platform/compositor.h"
#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

class InputMethodTest : public VirtualClockTest {
 protected:
  RecordingWindows windows;
};

TEST_F(InputMethodTest, CandidatePlacementIsKeptPerWindowAndAnsweredOnScreen) {
  HWND main = windows.Create("main", WS_VISIBLE, {100, 50, 500, 350});
  HWND view = windows.Create("view", WS_CHILD | WS_VISIBLE, {5, 10, 205, 110}, main);
  // A caret at (10, 20) of 2 x 16: the list goes below it, the caret stays uncovered.
  CANDIDATEFORM form{0, CFS_EXCLUDE, {10, 36}, {10, 20, 12, 36}};
  HIMC context = ImmGetContext(view);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ImmGetContext(view), context);
  EXPECT_TRUE(ImmSetCandidateWindow(context, &form));
  EXPECT_TRUE(ImmReleaseContext(view, context));

  CANDIDATEFORM stored{};
  EXPECT_TRUE(ImmGetCandidateWindow(context, 0, &stored));
  EXPECT_EQ(stored.ptCurrentPos.y, 36);
  EXPECT_EQ(stored.rcArea.right, 12);
  EXPECT_FALSE(ImmGetCandidateWindow(context, 1, &stored));

  HWND placedIn = nullptr;
  POINT position{};
  RECT excluded{};
  ASSERT_TRUE(platform::CandidateWindowPlacement(&placedIn, &position, &excluded));
  EXPECT_EQ(placedIn, view);
  EXPECT_EQ(position.x, 115);
  EXPECT_EQ(position.y, 96);
  EXPECT_EQ(excluded.left, 115);
  EXPECT_EQ(excluded.top, 80);
  EXPECT_EQ(excluded.right, 117);
  EXPECT_EQ(excluded.bottom, 96);

  // The placement follows the window when it moves.
  MoveWindow(main, 0, 0, 400, 300, FALSE);
  ASSERT_TRUE(platform::CandidateWindowPlacement(nullptr, &position, nullptr));
  EXPECT_EQ(position.x, 15);

  DestroyWindow(view);
  EXPECT_FALSE(platform::CandidateWindowPlacement(nullptr, &position, nullptr));
  EXPECT_FALSE(ImmSetCandidateWindow(context, &form));
  EXPECT_EQ(ImmGetContext(view), nullptr);
}

TEST_F(InputMethodTest, BadArgumentsAreRefused) {
  HWND main = windows.Create("main");
  HIMC context = ImmGetContext(main);
  CANDIDATEFORM form{4, CFS_CANDIDATEPOS, {1, 1}, {}};
  EXPECT_FALSE(ImmSetCandidateWindow(context, &form));  // index beyond the four
  EXPECT_FALSE(ImmSetCandidateWindow(context, nullptr));
  EXPECT_FALSE(ImmSetCandidateWindow(reinterpret_cast<HIMC>(0x99), &form));
  HWND other = windows.Create("other");
  EXPECT_FALSE(ImmReleaseContext(other, context));
}

}  // namespace
