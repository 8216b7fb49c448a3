#include <gtest/gtest.h>

#include "testing/message_recorder.h"
#include "testing/known_to_differ_under_wine.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

class GeometryTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
    main = windows.Create("main", WS_VISIBLE, {100, 50, 500, 350});
    child = windows.Create("child", WS_CHILD | WS_VISIBLE, {5, 10, 105, 60}, main);
    DrainMessages();
    windows.Log().Clear();
  }
  RecordingWindows windows;
  HWND main = nullptr;
  HWND child = nullptr;
};

TEST_F(GeometryTest, RectanglesAndCoordinateConversion) {
  RECT rect;
  ASSERT_TRUE(GetClientRect(child, &rect));
  EXPECT_EQ(rect.right, 100);
  EXPECT_EQ(rect.bottom, 50);
  ASSERT_TRUE(GetWindowRect(child, &rect));
  EXPECT_EQ(rect.left, 105);
  EXPECT_EQ(rect.top, 60);
  EXPECT_EQ(rect.right, 205);
  POINT point{110, 65};
  ASSERT_TRUE(ScreenToClient(child, &point));
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 5);
  ASSERT_TRUE(ClientToScreen(child, &point));
  EXPECT_EQ(point.x, 110);
  EXPECT_EQ(point.y, 65);
  EXPECT_EQ(GetParent(child), main);
  EXPECT_EQ(GetParent(main), nullptr);
}

TEST_F(GeometryTest, SetWindowPosSendsOnlyWhatChanged) {
  struct Case {
    int x, y, width, height;
    UINT flags;
    std::vector<Expected> expected;
  } cases[] = {
      {15, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {{"child", WM_MOVE, Arrival::Sent, kLParam, 0, MAKELPARAM(15, 10)}}},
      {0, 0, 120, 50, SWP_NOMOVE | SWP_NOZORDER, {{"child", WM_SIZE, Arrival::Sent, kLParam, 0, MAKELPARAM(120, 50)}}},
      {20, 30, 90, 40, SWP_NOZORDER,
       {{"child", WM_MOVE, Arrival::Sent, kLParam, 0, MAKELPARAM(20, 30)},
        {"child", WM_SIZE, Arrival::Sent, kLParam, 0, MAKELPARAM(90, 40)}}},
      {20, 30, 90, 40, SWP_NOZORDER, {}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SetWindowPos(child, nullptr, c.x, c.y, c.width, c.height, c.flags));
    ExpectSequence(windows.Log().Take(), c.expected);
  }
}

struct Slide {
  HWND window;
  std::vector<RECT> seenAfterEachMove;
};

DWORD WINAPI SlideThread(LPVOID parameter) {
  auto* slide = static_cast<Slide*>(parameter);
  for (int i = 1; i <= 3; ++i) {
    RECT rect;
    GetWindowRect(slide->window, &rect);
    POINT corner{rect.left, rect.top};
    ScreenToClient(GetParent(slide->window), &corner);
    MoveWindow(slide->window, corner.x + 10, corner.y, 100 + (i == 2 ? 20 : 0), 50, TRUE);
    GetClientRect(slide->window, &rect);
    slide->seenAfterEachMove.push_back(rect);
    Sleep(20);
  }
  return 0;
}

TEST_F(GeometryTest, GeometryChangedFromAWorkerReachesTheOwnerInOrder) {
  Watchdog watchdog(10000, "the slide");
  Slide slide{child, {}};
  HANDLE thread = CreateThread(nullptr, 0, SlideThread, &slide, 0, nullptr);
  PumpMessagesUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 10000, thread);
  CloseHandle(thread);
  // Repaints fall between the changes wherever the owner gets to them.
  // The owner's thread makes each change and sends the window its messages itself.
  ExpectSequence(WithoutMessage(windows.Log().Take(), WM_PAINT),
                 {{"child", WM_MOVE, Arrival::Sent, kLParam, 0, MAKELPARAM(15, 10)},
                  {"child", WM_MOVE, Arrival::Sent, kLParam, 0, MAKELPARAM(25, 10)},
                  {"child", WM_SIZE, Arrival::Sent, kLParam, 0, MAKELPARAM(120, 50)},
                  {"child", WM_MOVE, Arrival::Sent, kLParam, 0, MAKELPARAM(35, 10)},
                  {"child", WM_SIZE, Arrival::Sent, kLParam, 0, MAKELPARAM(100, 50)}});
  // Each change had taken effect when the worker looked right after it.
  ASSERT_EQ(slide.seenAfterEachMove.size(), 3u);
  EXPECT_EQ(slide.seenAfterEachMove[1].right, 120);
  RECT rect;
  GetWindowRect(child, &rect);
  EXPECT_EQ(rect.left, 135);
}

TEST_F(GeometryTest, HitTestingFindsTheDeepestVisibleWindowOnTop) {
  HWND over = windows.Create("over", WS_CHILD | WS_VISIBLE, {50, 30, 150, 80}, main);
  HWND hidden = windows.Create("hidden", WS_CHILD, {0, 0, 400, 300}, main);
  ASSERT_NE(hidden, nullptr);
  // By name: "" is no window of the test (Windows finds its desktop there, the stand-in nothing).
  struct Case {
    POINT screen;
    const char* expected;
  } cases[] = {
      {{110, 65}, "child"},  // child only
      {{230, 120}, "over"},  // over only
      {{450, 300}, "main"},  // main's own area
      {{50, 20}, ""},        // outside everything
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowName(WindowFromPoint(c.screen)), c.expected) << c.screen.x << "," << c.screen.y;
  EXPECT_EQ(WindowName(ChildWindowFromPoint(main, POINT{300, 200})), "hidden");  // hidden children count here
  // Where child and over overlap, the one on top.
  SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowName(WindowFromPoint(POINT{160, 90})), "over");
  EnableWindow(over, FALSE);
  EXPECT_EQ(WindowName(WindowFromPoint(POINT{160, 90})), "child");  // a disabled child is passed over
  EnableWindow(over, TRUE);
  SetWindowPos(over, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowName(WindowFromPoint(POINT{160, 90})), "child");
  ShowWindow(main, SW_MINIMIZE);
  EXPECT_EQ(WindowName(WindowFromPoint(POINT{160, 90})), "");
}

// Microsoft's documentation of the Z order: "When an application creates a window,
// the system puts it at the top of the Z order for windows of the same type."
TEST_F(GeometryTest, ANewSiblingLiesOnTop) {
  HWND over = windows.Create("over", WS_CHILD | WS_VISIBLE, {50, 30, 150, 80}, main);
  ASSERT_NE(over, nullptr);
  KnownToDifferUnderWine differs("Wine puts a new child window at the bottom of its siblings");
  EXPECT_EQ(WindowName(WindowFromPoint(POINT{160, 90})), "over");
  EXPECT_EQ(WindowName(ChildWindowFromPoint(main, POINT{60, 40})), "over");
}

TEST_F(GeometryTest, ShowWindowStates) {
  struct Case {
    HWND window;
    int command;
    BOOL previouslyVisible;
    BOOL childVisible;
    BOOL mainIconic;
  } cases[] = {
      {main, SW_HIDE, TRUE, FALSE, FALSE},       {main, SW_SHOW, FALSE, TRUE, FALSE},
      {main, SW_MINIMIZE, TRUE, TRUE, TRUE},     {main, SW_RESTORE, TRUE, TRUE, FALSE},
      {main, SW_SHOWMINIMIZED, TRUE, TRUE, TRUE}, {main, SW_SHOWNORMAL, TRUE, TRUE, FALSE},
      {child, SW_HIDE, TRUE, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowWindow(c.window, c.command), c.previouslyVisible) << c.command;
    EXPECT_EQ(IsWindowVisible(child), c.childVisible) << c.command;
    EXPECT_EQ(IsIconic(main), c.mainIconic) << c.command;
  }
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, TRUE));
  // Hiding and minimising take the focus away; showing and restoring give it back.
  // FIXME: Windows also moves a minimised window to (-32000, -32000) with an empty
  // client area (WM_MOVE, WM_SIZE with SIZE_MINIMIZED, and back on restoring); the
  // stand-in keeps its rectangle and sends neither, so those are left out here.
  std::vector<LoggedMessage> log = WithoutMessage(WithoutMessage(windows.Log().Take(), WM_MOVE), WM_SIZE);
  ExpectSequence(log, {{"main", WM_KILLFOCUS, Arrival::Sent, kWParam, 0},   // SW_HIDE
                       {"main", WM_SETFOCUS, Arrival::Sent, kWParam, 0},    // SW_SHOW
                       {"main", WM_KILLFOCUS, Arrival::Sent, kWParam, 0},   // SW_MINIMIZE
                       {"main", WM_SETFOCUS, Arrival::Sent, kWParam, 0},    // SW_RESTORE
                       {"main", WM_KILLFOCUS, Arrival::Sent, kWParam, 0},   // SW_SHOWMINIMIZED
                       {"main", WM_SETFOCUS, Arrival::Sent, kWParam, 0},    // SW_SHOWNORMAL
                       {"child", WM_ENABLE, Arrival::Sent, kWParam, FALSE},
                       {"child", WM_ENABLE, Arrival::Sent, kWParam, TRUE}});
}

}  // namespace
