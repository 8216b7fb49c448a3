// The host window's message handling against a table: what reaches the engine, what
// reaches the previous procedure and what the message answers.
#include "engine_binding.h"
#include "render/gdi_renderer.h"
#include "test_support.h"
#include "wke_browser.h"
#include "win/imm.h"

namespace {

using browser_test::BrowserTest;
using platform::testing::Arrival;
using platform::testing::Expected;
using platform::testing::ExpectSequence;
using platform::testing::SameSequence;

// What the host window's own procedure receives when the browser passes a message on
// to it: that message alone, as it was sent.
std::vector<Expected> PassedOn(UINT message, WPARAM wParam, LPARAM lParam) {
  return {{"host", message, Arrival::Sent, platform::testing::kParameters, wParam, lParam}};
}

class WindowProcTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // The client area is 300 by 200 with its origin at screen point (100, 50), as the repaint and
    // screen-point cases below expect.
    host = MakeHostWindow(300, 200, 0, 100, 50);
    ASSERT_TRUE(browser.Create(host, kRendererGdi));
    // The view's name in the call log, put in place of "%v" by WithView.
    v = LastViewName();
    // Create's own engine calls and host traffic are dropped, so each test sees only what its
    // messages cause.
    control.ScriptedClearCalls();
    HostLog().Clear();
  }
  void TearDown() override {
    browser.Destroy();
    BrowserTest::TearDown();
  }
  // The engine calls a message caused, without the repaint thread's traffic.
  std::vector<std::string> EngineCalls() {
    std::vector<std::string> calls;
    // rfind at position 0 is a prefix test: any call starting with wkePaint2 is left out, since
    // the repaint thread can paint at any moment.
    for (const std::string& call : Calls())
      if (call.rfind("wkePaint2", 0) != 0) calls.push_back(call);
    return calls;
  }

  HWND host = nullptr;
  WkeBrowser browser;
  std::string v;
};

// One row of the message table: the message sent, the engine calls it must cause in order, and
// whether the host's previous procedure must receive it.
struct MessageCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::vector<std::string> calls;  // "%v" stands for the view
  bool reachesPrevious;
};

// Only the first "%v" is replaced; each call string holds at most one.
std::string WithView(std::string call, const std::string& v) {
  size_t at = call.find("%v");
  if (at != std::string::npos) call.replace(at, 2, v);
  return call;
}

TEST_F(WindowProcTest, MessageTable) {
  // Expected values follow the handlers' masks. 0x01E00280 splits into 640 by 480. A key's high
  // word keeps only 0x4000 (repeat, 16384) and 0x0100 (extended, 256), so 0x8100 gives 256 and
  // 0x001E gives 0. Mouse flags keep control, shift and the three buttons: MK_XBUTTON1 drops out
  // of 14, and left plus middle give 17. x 65000 is read unsigned and y -5 with its sign. Screen
  // points lose the client origin (100, 50), so wheel (110, 70) becomes (10, 20). The keyboard
  // menu's 0xFFFFFFFF stays (65535, -1), and 0x1234 is 4660.
  const MessageCase cases[] = {
      {"size", WM_SIZE, 0, 0x01E00280, {"wkeResize(%v,640,480)"}, false},
      {"system key", WM_SYSKEYDOWN, 'A', 0, {}, true},
      {"key down", WM_KEYDOWN, 'A', 0x001E0001, {"wkeFireKeyDownEvent(%v,65,0,0)"}, false},
      {"repeated key", WM_KEYDOWN, 'A', 0x40000001, {"wkeFireKeyDownEvent(%v,65,16384,0)"}, false},
      {"extended key", WM_KEYUP, VK_LEFT, static_cast<LPARAM>(0x81000001u), {"wkeFireKeyUpEvent(%v,37,256,0)"}, false},
      {"character", WM_CHAR, 'a', 0x001E0001, {"wkeFireKeyPressEvent(%v,97,0,0)"}, false},
      {"mouse move with keys", WM_MOUSEMOVE, MK_CONTROL | MK_SHIFT | MK_RBUTTON | MK_XBUTTON1, MAKELPARAM(12, 34),
       {"wkeFireMouseEvent(%v,512,12,34,14)"}, false},
      {"negative y", WM_MOUSEMOVE, MK_LBUTTON | MK_MBUTTON, MAKELPARAM(65000, -5),
       {"wkeFireMouseEvent(%v,512,65000,-5,17)"}, false},
      {"double click", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(1, 2), {"wkeFireMouseEvent(%v,515,1,2,1)"}, false},
      {"wheel towards the user", WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint32_t>(-120) << 16) | MK_SHIFT,
       MAKELPARAM(110, 70), {"wkeFireMouseWheelEvent(%v,10,20,-120,4)"}, false},
      {"context menu from the keyboard", WM_CONTEXTMENU, 0x1234, static_cast<LPARAM>(0xFFFFFFFFu),
       {"wkeFireContextMenuEvent(%v,65535,-1,4660)"}, false},
      {"context menu at a point", WM_CONTEXTMENU, 0x1234, MAKELPARAM(130, 90),
       {"wkeFireContextMenuEvent(%v,30,40,4660)"}, false},
      {"focus gained", WM_SETFOCUS, 0, 0, {"wkeSetFocus(%v)"}, false},
      {"focus lost", WM_KILLFOCUS, 0, 0, {"wkeKillFocus(%v)"}, false},
      {"other message", WM_USER + 7, 1, 2, {}, true},
  };
  // Logs are cleared per case, so one row's calls cannot leak into the next row's check.
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    control.ScriptedClearCalls();
    HostLog().Clear();
    LRESULT result = SendMessageW(host, c.message, c.wParam, c.lParam);
    std::vector<std::string> expected;
    for (const std::string& call : c.calls) expected.push_back(WithView(call, v));
    EXPECT_TRUE(SameSequence(EngineCalls(), expected));
    // The previous procedure sees the message only when no handler took it, and then with its
    // parameters unchanged.
    EXPECT_TRUE(ExpectSequence(HostLog().Take(), c.reachesPrevious ? PassedOn(c.message, c.wParam, c.lParam)
                                                                    : std::vector<Expected>{}));
    // A message the view took answers 0; a passed-on one answers whatever the previous procedure
    // returned.
    if (!c.reachesPrevious) {
      EXPECT_EQ(result, 0);
    } else if (c.message == WM_SYSKEYDOWN) {
      EXPECT_EQ(result, browser_test::kPreviousAnswer);  // the previous procedure's answer
    }
  }
}

// The size handler resizes both the engine view and the renderer, so the GDI back-end must now be
// 640 by 480.
TEST_F(WindowProcTest, SizeReachesTheRenderer) {
  SendMessageW(host, WM_SIZE, 0, 0x01E00280);
  auto* gdi = dynamic_cast<GdiRenderer*>(browser.CurrentRenderer());
  ASSERT_NE(gdi, nullptr);
  EXPECT_EQ(gdi->Width(), 640);
  EXPECT_EQ(gdi->Height(), 480);
}

TEST_F(WindowProcTest, KeyTheEngineDoesNotTakeGoesToThePreviousProcedure) {
  // An engine answer of 0 makes KeyDown return false. WindowProc then calls the previous procedure
  // and returns its answer, even though the engine was called with 'B' (66) and flags 0.
  control.ScriptedSetAnswer("wkeFireKeyDownEvent", 0);
  EXPECT_EQ(SendMessageW(host, WM_KEYDOWN, 'B', 0), browser_test::kPreviousAnswer);
  EXPECT_TRUE(ExpectSequence(HostLog().Take(), PassedOn(WM_KEYDOWN, 'B', 0)));
  EXPECT_TRUE(SameSequence(EngineCalls(), {"wkeFireKeyDownEvent(" + v + ",66,0,0)"}));
}

TEST_F(WindowProcTest, ButtonPressFocusesAndCapturesReleaseReleases) {
  // Focus is cleared first, so gaining it can only come from the button press.
  SetFocus(nullptr);
  SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  EXPECT_EQ(GetFocus(), host);
  EXPECT_EQ(GetCapture(), host);
  std::vector<std::string> calls = EngineCalls();
  // ButtonDown's SetFocus sends WM_SETFOCUS, which adds wkeSetFocus before the mouse event, so
  // only the last call is compared.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "wkeFireMouseEvent(" + v + ",513,10,20,1)");

  control.ScriptedClearCalls();
  // wParam 0 gives mouse flags 0, and ButtonUp's ReleaseCapture ends the capture taken on the
  // press.
  SendMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(SameSequence(EngineCalls(), {"wkeFireMouseEvent(" + v + ",514,10,20,0)"}));

  // A double click changes neither focus nor capture.
  SetFocus(nullptr);
  // Double clicks are routed to Mouse, not ButtonDown, so neither SetFocus nor SetCapture runs.
  SendMessageW(host, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(3, 4));
  EXPECT_NE(GetFocus(), host);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowProcTest, PaintMarksTheViewDirtyAndValidates) {
  // The view starts clean, so the wkeSetDirty(…,1) that follows must come from the paint handler.
  Engine().wkeSetDirty(browser.GetWebView(), false);
  control.ScriptedClearCalls();
  InvalidateRect(host, nullptr, FALSE);
  SendMessageW(host, WM_PAINT, 0, 0);
  EXPECT_TRUE(SameSequence(EngineCalls(), {"wkeSetDirty(" + v + ",1)"}));
  RECT update{};
  // BeginPaint/EndPaint validated the region InvalidateRect made; otherwise the window would keep
  // asking for paint.
  EXPECT_FALSE(GetUpdateRect(host, &update, FALSE));
  EXPECT_FALSE(Received(WM_PAINT));
}

TEST_F(WindowProcTest, CandidateWindowBelowTheCaret) {
  // Caret at (10, 20), 2 wide, 16 high: the candidate window sits at (10, 36) and excludes the
  // rectangle (10, 20)–(12, 36).
  control.ScriptedSetCaretRect(10, 20, 2, 16);
  EXPECT_EQ(SendMessageW(host, WM_IME_STARTCOMPOSITION, 0, 0), 0);
  EXPECT_FALSE(Received(WM_IME_STARTCOMPOSITION));
  HIMC context = ImmGetContext(host);
  CANDIDATEFORM form{};
  ASSERT_TRUE(ImmGetCandidateWindow(context, 0, &form));
  ImmReleaseContext(host, context);
  EXPECT_EQ(form.dwStyle, CFS_EXCLUDE);
  EXPECT_EQ(form.ptCurrentPos.x, 10);
  EXPECT_EQ(form.ptCurrentPos.y, 36);
  EXPECT_EQ(form.rcArea.left, 10);
  EXPECT_EQ(form.rcArea.top, 20);
  EXPECT_EQ(form.rcArea.right, 12);
  EXPECT_EQ(form.rcArea.bottom, 36);
}

TEST_F(WindowProcTest, RepaintRequestResizesToTheClientAndPaints) {
  Engine().wkeSetDirty(browser.GetWebView(), true);
  control.ScriptedClearCalls();
  // Sent straight to the window, so the repaint thread's timing does not matter. The handler
  // resizes the view to the 300 by 200 client, then paints.
  SendMessageW(host, kRepaintRequest, 0, 0);
  std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "wkeResize(" + v + ",300,200)");
  // wkePaint2's last argument is a buffer address, so only its prefix is compared.
  EXPECT_EQ(calls[1].rfind("wkePaint2(" + v + ",0x", 0), 0u) << calls[1];
  EXPECT_FALSE(Received(kRepaintRequest));
}

// A size message need not tell the client area's size; the repaint that follows still
// paints the whole client area into a buffer big enough for it.
TEST_F(WindowProcTest, RepaintAfterASizeMessageThatDisagreesWithTheClientPaintsAtTheClientSize) {
  // Each size disagrees with the 300 by 200 client: too small, negative height, zero, one pixel
  // too wide.
  const LPARAM sizes[] = {MAKELPARAM(4, 4), MAKELPARAM(300, -5), MAKELPARAM(0, 0), MAKELPARAM(301, 200)};
  for (LPARAM size : sizes) {
    SCOPED_TRACE(size);
    SendMessageW(host, WM_SIZE, 0, size);
    // A fixed seed makes the painted pattern, and so the corner pixel, predictable.
    control.ScriptedSetPaintSeed(browser.GetWebView(), 9);
    Engine().wkeSetDirty(browser.GetWebView(), true);
    SendMessageW(host, kRepaintRequest, 0, 0);
    auto* gdi = dynamic_cast<GdiRenderer*>(browser.CurrentRenderer());
    ASSERT_NE(gdi, nullptr);
    EXPECT_EQ(gdi->Width(), 300);
    EXPECT_EQ(gdi->Height(), 200);
    HDC dc = GetDC(host);
    // (299, 199) is the client's last pixel, painted only if the buffer was resized to the full
    // client. The pattern value holds red, green and blue in bits 16–23, 8–15 and 0–7.
    uint32_t corner = ScriptedPatternPixel(299, 199, 9);
    EXPECT_EQ(GetPixel(dc, 299, 199), RGB((corner >> 16) & 0xFF, (corner >> 8) & 0xFF, corner & 0xFF));
    ReleaseDC(host, dc);
  }
}

}  // namespace
