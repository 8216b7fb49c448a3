#include <gtest/gtest.h>

#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

class FocusPaintTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
    ReleaseCapture();
    a = windows.Create("a", WS_VISIBLE, {0, 0, 40, 30});
    b = windows.Create("b", WS_VISIBLE, {50, 0, 90, 30});  // active, with the focus
    SetFocus(nullptr);
    DrainMessages();
    windows.Log().Clear();
  }
  RecordingWindows windows;
  HWND a = nullptr;
  HWND b = nullptr;
};

WPARAM W(HWND window) { return reinterpret_cast<WPARAM>(window); }
LPARAM L(HWND window) { return reinterpret_cast<LPARAM>(window); }

TEST_F(FocusPaintTest, FocusMovesWithKillThenSet) {
  // a is not active: activating it gives it the focus first, so the focus it takes
  // over is its own. The same for b after it.
  EXPECT_EQ(SetFocus(a), a);
  EXPECT_EQ(SetFocus(a), a);  // no change, no messages
  EXPECT_EQ(SetFocus(b), b);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(SetFocus(nullptr), b);
  ExpectSequence(windows.Log().Take(), {{"a", WM_SETFOCUS, Arrival::Sent, kWParam, 0},
                                        {"a", WM_KILLFOCUS, Arrival::Sent, kWParam, W(b)},
                                        {"b", WM_SETFOCUS, Arrival::Sent, kWParam, W(a)},
                                        {"b", WM_KILLFOCUS, Arrival::Sent, kWParam, 0}});
}

TEST_F(FocusPaintTest, CaptureChangesAreAnnounced) {
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(ReleaseCapture());  // nothing captured: no message
  ExpectSequence(windows.Log().Take(), {{"a", WM_CAPTURECHANGED, Arrival::Sent, kLParam, 0, L(b)},
                                        {"b", WM_CAPTURECHANGED, Arrival::Sent, kLParam, 0, 0}});
}

TEST_F(FocusPaintTest, DestroyedWindowLetsGoOfFocusAndCapture) {
  SetFocus(a);
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetFocus(), b);  // the activation passed on to the other window
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FocusPaintTest, PaintFollowsInvalidationAndStopsAfterValidation) {
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));  // creation's paint is done
  RECT update;
  EXPECT_FALSE(GetUpdateRect(a, &update, FALSE));

  RECT part{5, 5, 10, 10};
  InvalidateRect(a, &part, FALSE);
  RECT wide{20, 2, 60, 8};
  InvalidateRect(a, &wide, FALSE);  // clipped to the client area
  ASSERT_TRUE(GetUpdateRect(a, &update, FALSE));
  EXPECT_EQ(update.left, 5);
  EXPECT_EQ(update.top, 2);
  EXPECT_EQ(update.right, 40);
  EXPECT_EQ(update.bottom, 10);
  DrainMessages();
  EXPECT_FALSE(GetUpdateRect(a, &update, FALSE));
  ExpectSequence(windows.Log().Take(), {{"a", WM_PAINT, Arrival::Posted}});

  InvalidateRect(b, nullptr, FALSE);
  ValidateRect(b, nullptr);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));

  InvalidateRect(b, nullptr, FALSE);
  UpdateWindow(b);  // paints now, without the queue
  UpdateWindow(b);  // valid: nothing
  ExpectSequence(windows.Log().Take(), {{"b", WM_PAINT, Arrival::Sent}});
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(FocusPaintTest, HiddenWindowsArePaintedWhenShown) {
  HWND hidden = windows.Create("hidden", 0, {0, 0, 20, 20});
  HWND child = windows.Create("child", WS_CHILD | WS_VISIBLE, {0, 0, 5, 5}, hidden);
  DrainMessages();
  EXPECT_EQ(windows.Log().CountOf(WM_PAINT), 0u);
  RECT update;
  EXPECT_FALSE(GetUpdateRect(hidden, &update, FALSE));  // nothing to paint while hidden
  UpdateWindow(hidden);
  EXPECT_EQ(windows.Log().CountOf(WM_PAINT), 0u);
  windows.Log().Clear();

  // Showing activates it and invalidates it with its visible children.
  ShowWindow(hidden, SW_SHOW);
  DrainMessages();
  ExpectSequence(windows.Log().Take(), {{"hidden", WM_SETFOCUS, Arrival::Sent, kWParam, 0},
                                        {"hidden", WM_PAINT, Arrival::Posted},
                                        {"child", WM_PAINT, Arrival::Posted}});

  // Invalidating a window that is not visible is forgotten, and setting the style
  // bit alone paints nothing; hiding passes the focus to the other window.
  ShowWindow(hidden, SW_HIDE);
  InvalidateRect(child, nullptr, FALSE);
  EXPECT_FALSE(GetUpdateRect(child, &update, FALSE));
  SetWindowLongW(hidden, GWL_STYLE, GetWindowLongW(hidden, GWL_STYLE) | WS_VISIBLE);
  DrainMessages();
  ExpectSequence(windows.Log().Take(), {{"hidden", WM_KILLFOCUS, Arrival::Sent, kWParam, W(b)},
                                        {"b", WM_SETFOCUS, Arrival::Sent, kWParam, reinterpret_cast<WPARAM>(hidden)}});
}

TEST_F(FocusPaintTest, UnvalidatedPaintStaysPending) {
  // A procedure that answers WM_PAINT without painting keeps getting it.
  HWND lazy = windows.Create("lazy", WS_VISIBLE, {0, 0, 10, 10}, nullptr,
                             [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               if (message == WM_PAINT) return 0;
                               return std::nullopt;
                             });
  MSG message;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessageW(&message, lazy, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    DispatchMessageW(&message);
  }
  ValidateRect(lazy, nullptr);
  EXPECT_FALSE(PeekMessageW(&message, lazy, 0, 0, PM_REMOVE));
}

}  // namespace
