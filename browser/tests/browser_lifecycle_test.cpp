// Create and Destroy of the browser object: the engine calls, the host window's
// subclassing, the renderer choice, the thunks and the repaint thread.
#include "engine_binding.h"
#include "message_pump.h"
#include "platform/modules.h"
#include "render/gdi_renderer.h"
#include "test_support.h"
#include "wke_browser.h"

namespace {

using browser_test::BrowserTest;
using browser_test::Hex;
using platform::testing::SameSequence;

// Reads the current window procedure, so tests can see whether the browser's subclass is in place.
WNDPROC ProcedureOf(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC)); }

// True when every entry of the browser's thunk table is null, that is, when no thunk is built.
bool NoThunks(const WkeBrowser& browser) {
  for (void* entry : browser.Thunks().entries)
    if (entry != nullptr) return false;
  return true;
}

// What Create asks of the engine, in order: a view, its host window, its transparency.
std::vector<std::string> CreateCalls(const std::string& v, HWND host, int transparent) {
  // Handles are written in the scripted engine's hex form and transparency as 0 or 1, matching its
  // journal.
  return {"wkeCreateWebView()", "wkeSetHostWindow(" + v + "," + Hex(host) + ")",
          "wkeSetTransparent(" + v + "," + std::to_string(transparent) + ")"};
}

using LifecycleTest = BrowserTest;

TEST_F(LifecycleTest, NotAWindowAnswersFalseAndBuildsNothing) {
  WkeBrowser browser;
  // A handle that is no window makes Create fail before any engine call, thunk or host window is
  // set up.
  EXPECT_FALSE(browser.Create(reinterpret_cast<HWND>(0x7777)));
  EXPECT_TRUE(NoThunks(browser));
  EXPECT_EQ(browser.GetHostWindow(), nullptr);
  EXPECT_TRUE(Calls().empty());
}

// The extended style stays WS_EX_TOPMOST alone. The shared entry becomes the window procedure, the
// property points back to the object, and the old procedure is kept for chaining.
TEST_F(LifecycleTest, OpaqueCreateSubclassesTheWindow) {
  HWND host = MakeHostWindow(300, 200, WS_EX_TOPMOST);
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  const std::string v = LastViewName();
  EXPECT_TRUE(SameSequence(Calls(), CreateCalls(v, host, 0)));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host, GWL_EXSTYLE)), WS_EX_TOPMOST);
  EXPECT_EQ(ProcedureOf(host), WkeBrowserWindowProcEntry);
  EXPECT_EQ(GetPropA(host, kBrowserProperty), &browser);
  EXPECT_EQ(browser.PreviousWndProc(), platform::testing::RecordingWindowProc);
  EXPECT_EQ(browser.GetHostWindow(), host);
  EXPECT_EQ(browser.GetWebView(), control.ScriptedLastView());
  EXPECT_FALSE(NoThunks(browser));
  browser.Destroy();
}

TEST_F(LifecycleTest, LayeredCreateAddsTheStyleAndRegistersPaintUpdated) {
  HWND host = MakeHostWindow(300, 200, WS_EX_TOPMOST);
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi, Transparency::Layered));
  const std::string v = LastViewName();
  std::vector<std::string> expected = CreateCalls(v, host, 1);
  // The paint-updated thunk is registered after transparency is set, with the host window as its
  // parameter.
  expected.push_back("wkeOnPaintUpdated(" + v + "," + Hex(browser.Thunks().entries[kPaintUpdatedThunk]) + "," +
                     Hex(host) + ")");
  EXPECT_TRUE(SameSequence(Calls(), expected));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host, GWL_EXSTYLE)), WS_EX_TOPMOST | WS_EX_LAYERED);
  EXPECT_EQ(control.ScriptedIsTransparent(browser.GetWebView()), 1);
  browser.Destroy();
}

// A second Create on a live browser answers true but makes no engine call. It keeps the first
// view, host and thunks and never subclasses the other window.
TEST_F(LifecycleTest, SecondCreateChangesNothing) {
  HWND host = MakeHostWindow();
  HWND other = MakeHostWindow();
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  wkeWebView view = browser.GetWebView();
  CallbackThunks thunks = browser.Thunks();
  control.ScriptedClearCalls();
  EXPECT_TRUE(browser.Create(other, kRendererGdi, Transparency::Layered));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(browser.GetWebView(), view);
  EXPECT_EQ(browser.GetHostWindow(), host);
  EXPECT_EQ(browser.Thunks().entries, thunks.entries);
  EXPECT_EQ(ProcedureOf(other), platform::testing::RecordingWindowProc);
  browser.Destroy();
}

TEST_F(LifecycleTest, DestroyRestoresEverythingAndSecondDestroyOnlyReleases) {
  HWND host = MakeHostWindow();
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  const std::string v = LastViewName();
  control.ScriptedClearCalls();
  // Destroy destroys the view, restores the saved procedure, clears the thunks and releases the
  // renderer's memory DC, but keeps the renderer object.
  browser.Destroy();
  EXPECT_TRUE(SameSequence(Calls(), {"wkeDestroyWebView(" + v + ")"}));
  EXPECT_EQ(ProcedureOf(host), platform::testing::RecordingWindowProc);
  EXPECT_EQ(GetPropA(host, kBrowserProperty), &browser);  // left on the window
  EXPECT_EQ(browser.PreviousWndProc(), platform::testing::RecordingWindowProc);
  EXPECT_EQ(browser.GetWebView(), nullptr);
  EXPECT_EQ(browser.GetHostWindow(), nullptr);
  EXPECT_TRUE(NoThunks(browser));
  auto* gdi = dynamic_cast<GdiRenderer*>(browser.CurrentRenderer());
  ASSERT_NE(gdi, nullptr);
  EXPECT_EQ(gdi->MemoryDc(), nullptr);  // released

  control.ScriptedClearCalls();
  // The second Destroy makes no engine call and keeps the same renderer object.
  browser.Destroy();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ProcedureOf(host), platform::testing::RecordingWindowProc);
  EXPECT_EQ(browser.CurrentRenderer(), gdi);
}

// The same object can Create again after Destroy, subclassing afresh with new thunks. The scripted
// engine counts one live view, then none.
TEST_F(LifecycleTest, CreateAfterDestroyStartsAgain) {
  HWND host = MakeHostWindow();
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  browser.Destroy();
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  EXPECT_EQ(ProcedureOf(host), WkeBrowserWindowProcEntry);
  EXPECT_FALSE(NoThunks(browser));
  EXPECT_EQ(control.ScriptedViewCount(), 1);
  browser.Destroy();
  EXPECT_EQ(control.ScriptedViewCount(), 0);
}

TEST_F(LifecycleTest, FailedViewLeavesTheWindowAlone) {
  HWND host = MakeHostWindow();
  // The engine answers no view, so Create fails after the host and thunks are set but before
  // subclassing. Destroy then clears them without touching the window procedure.
  control.ScriptedSetAnswer("wkeCreateWebView", 0);
  WkeBrowser browser;
  EXPECT_FALSE(browser.Create(host, kRendererGdi));
  EXPECT_EQ(browser.GetHostWindow(), host);
  EXPECT_FALSE(NoThunks(browser));
  EXPECT_EQ(ProcedureOf(host), platform::testing::RecordingWindowProc);
  browser.Destroy();
  EXPECT_EQ(ProcedureOf(host), platform::testing::RecordingWindowProc);
  EXPECT_EQ(browser.GetHostWindow(), nullptr);
  EXPECT_TRUE(NoThunks(browser));
}

TEST_F(LifecycleTest, RendererKinds) {
  HWND host = MakeHostWindow();
  // Kind 0, an out-of-range 7 and -1 all give a GDI renderer with a memory DC; CreateRenderer
  // alone also gives GDI for 7.
  for (int kind : {0, 7, -1}) {
    SCOPED_TRACE(kind);
    WkeBrowser browser;
    ASSERT_TRUE(browser.Create(host, static_cast<RendererKind>(kind)));
    EXPECT_NE(dynamic_cast<GdiRenderer*>(browser.CurrentRenderer()), nullptr);
    EXPECT_NE(static_cast<GdiRenderer*>(browser.CurrentRenderer())->MemoryDc(), nullptr);
    browser.Destroy();
  }
  EXPECT_NE(dynamic_cast<GdiRenderer*>(CreateRenderer(static_cast<RendererKind>(7)).get()), nullptr);
}

// On Windows the graphics libraries are the system's, always there.
#ifndef _WIN32
TEST_F(LifecycleTest, UnavailableBackEndFallsBackToGdi) {
  // Without the graphics modules, Direct3D 9 (the default) and Direct2D cannot start.
  std::string folder = platform::GetModuleFolder();
  // With a folder that doesn't exist, neither Direct3D 9 nor Direct2D can load. Create still
  // succeeds with a GDI renderer sized to the 300-pixel-wide host.
  platform::SetModuleFolder("/nonexistent-module-folder");
  HWND host = MakeHostWindow(300, 200);
  for (RendererKind kind : {kRendererDirect3D9, kRendererDirect2D}) {
    SCOPED_TRACE(kind);
    WkeBrowser browser;
    bool created = kind == kRendererDirect3D9 ? browser.Create(host) : browser.Create(host, kind);
    ASSERT_TRUE(created);
    auto* gdi = dynamic_cast<GdiRenderer*>(browser.CurrentRenderer());
    ASSERT_NE(gdi, nullptr);
    EXPECT_NE(gdi->MemoryDc(), nullptr);
    EXPECT_EQ(gdi->Width(), 300);
    browser.Destroy();
  }
  // Restores the saved folder so later tests load the modules again.
  platform::SetModuleFolder(folder);
}
#endif

TEST_F(LifecycleTest, MessageWithoutTheObjectGoesToDefWindowProc) {
  HWND host = MakeHostWindow();
  // The entry procedure is installed by hand without the browser property. The message then goes
  // to DefWindowProcW, so the recording procedure never sees it and no engine call is made.
  SetWindowLongW(host, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<uintptr_t>(&WkeBrowserWindowProcEntry)));
  EXPECT_EQ(SendMessageW(host, WM_KEYDOWN, 'A', 0), 0);
  EXPECT_FALSE(Received(WM_KEYDOWN));
  EXPECT_TRUE(Calls().empty());
}

// The repaint thread polls the engine's dirty flag; the count of those queries shows
// whether it still runs.
// The repaint thread's dirty queries once they have stopped: the count after it stayed
// the same for quietMs, or -1 when it still changed after limitMs. A real clock under
// load (Wine) may hold the thread up for more than one of its periods.
int DirtyQueriesOnceQuiet(ScriptedControl& control, DWORD quietMs, DWORD limitMs) {
  // Example: quietMs 100 and limitMs 2000 give up to 20 samples. The first 100 ms without a new
  // query returns the count, and 20 busy samples return -1.
  for (DWORD waited = 0; waited < limitMs; waited += quietMs) {
    int before = control.ScriptedDirtyQueryCount();
    Sleep(quietMs);
    if (control.ScriptedDirtyQueryCount() == before) return before;
  }
  return -1;
}

TEST_F(LifecycleTest, RepaintThreadEndsSoonAfterTheHostWindow) {
  HWND host = MakeHostWindow();
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  // Waits up to 5 s, in 10 ms steps, for the first dirty query, which proves the thread runs.
  for (DWORD waited = 0; control.ScriptedDirtyQueryCount() == 0 && waited < 5000; waited += 10) Sleep(10);
  EXPECT_GT(control.ScriptedDirtyQueryCount(), 0) << "the repaint thread never asked";
  DestroyWindow(host);
  // Once the host is destroyed, the count must settle within 2 s and still be the same 200 ms
  // later.
  int atEnd = DirtyQueriesOnceQuiet(control, 100, 2000);
  EXPECT_NE(atEnd, -1) << "the repaint thread still asks 2 s after its window went";
  Sleep(200);
  EXPECT_EQ(control.ScriptedDirtyQueryCount(), atEnd);
  browser.Destroy();
}

TEST_F(LifecycleTest, DeletingTheObjectWaitsForItsRepaintThread) {
  HWND host = MakeHostWindow();
  for (int round = 0; round < 5; ++round) {
    auto* browser = new WkeBrowser;
    ASSERT_TRUE(browser->Create(host, kRendererGdi));
    // The dirty view keeps the thread busy when the object is deleted. The growing sleep of 0 to
    // 12 ms makes each round's delete land at a different point of the thread's work.
    SendMessageW(host, WM_SIZE, 0, MAKELPARAM(300, 200));  // dirty: the thread sends repaint requests
    Sleep(static_cast<DWORD>(round * 3));
    delete browser;
    // Fifty quiet milliseconds after delete returns show that the destructor waited for the thread
    // to end.
    int queries = control.ScriptedDirtyQueryCount();
    Sleep(50);
    EXPECT_EQ(control.ScriptedDirtyQueryCount(), queries);
  }
}

TEST_F(LifecycleTest, NoRepaintRequestWhileMinimised) {
  HWND host = MakeHostWindow();
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  ShowWindow(host, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(host));
  control.ScriptedClearCalls();
  // The flag is set through the engine table, as the engine itself would set it.
  Engine().wkeSetDirty(browser.GetWebView(), true);
  WaitWithMessages(200);
  // While the window is minimised, a dirty view gets no paint and stays dirty.
  EXPECT_TRUE(PaintCalls().empty());
  EXPECT_EQ(control.ScriptedIsDirty(browser.GetWebView()), 1);

  // Restoring may resize the view (dirty again) before the repaint catches up with it.
  ShowWindow(host, SW_RESTORE);
  // After the restore, messages are pumped for up to 1 s until a paint has happened and the view
  // is clean again.
  EXPECT_TRUE(platform::testing::PumpMessagesUntil(
      [&] {
        return !PaintCalls().empty() &&
               control.ScriptedIsDirty(browser.GetWebView()) == 0;
      },
      1000));
  browser.Destroy();
}

}  // namespace
