#include <gtest/gtest.h>

#include "testing/message_recorder.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using namespace platform::testing;

class WindowsTest : public VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    DrainMessages();
  }
  RecordingWindows windows;
};

// A visible top-level window is activated last and takes the focus.
TEST_F(WindowsTest, CreationSendsCreateThenSizeThenMoveThenFocus) {
  CREATESTRUCTW seen{};
  HWND main = nullptr;
  {
    RecordingWindows local;
    MessageHandler keepCreate = [&seen](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_CREATE) seen = *reinterpret_cast<CREATESTRUCTW*>(lParam);
      return std::nullopt;
    };
    main = local.Create("main", WS_VISIBLE, {10, 20, 310, 220}, nullptr, keepCreate);
    ASSERT_NE(main, nullptr);
    ExpectSequence(local.Log().Take(), {{"main", WM_CREATE, Arrival::Sent},
                                        {"main", WM_SIZE, Arrival::Sent, kParameters, 0, MAKELPARAM(300, 200)},
                                        {"main", WM_MOVE, Arrival::Sent, kParameters, 0, MAKELPARAM(10, 20)},
                                        {"main", WM_SETFOCUS, Arrival::Sent, kWParam, 0}});
  }
  EXPECT_EQ(seen.cx, 300);
  EXPECT_EQ(seen.cy, 200);
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(IsWindow(main), FALSE);  // the recorder destroyed it
}

TEST_F(WindowsTest, MinusOneFromCreateFailsTheCreation) {
  HWND window = windows.Create("refused", WS_VISIBLE, {0, 0, 10, 10}, nullptr,
                               [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                 if (message == WM_CREATE) return -1;
                                 return std::nullopt;
                               });
  EXPECT_EQ(window, nullptr);
  // It never lived as a window: no WM_DESTROY, only the WM_NCDESTROY that frees it.
  ExpectSequence(windows.Log().Take(), {{"refused", WM_CREATE, Arrival::Sent},
                                        {"refused", WM_NCDESTROY, Arrival::Sent}});
}

TEST_F(WindowsTest, DestroyWindowSendsDestroyDownTheTreeAndFreesChildrenFirst) {
  HWND parent = windows.Create("parent");
  HWND first = windows.Create("first", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, parent);
  HWND second = windows.Create("second", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, parent);
  HWND grandchild = windows.Create("grandchild", WS_CHILD | WS_VISIBLE, {0, 0, 5, 5}, first);
  DrainMessages();
  windows.Log().Clear();
  EXPECT_TRUE(DestroyWindow(parent));
  // The active parent gives up the focus before it goes.
  ExpectSequence(windows.Log().Take(), {{"parent", WM_KILLFOCUS, Arrival::Sent, kWParam, 0},
                                        {"parent", WM_DESTROY, Arrival::Sent},
                                        {"first", WM_DESTROY, Arrival::Sent},
                                        {"grandchild", WM_DESTROY, Arrival::Sent},
                                        {"second", WM_DESTROY, Arrival::Sent},
                                        {"grandchild", WM_NCDESTROY, Arrival::Sent},
                                        {"first", WM_NCDESTROY, Arrival::Sent},
                                        {"second", WM_NCDESTROY, Arrival::Sent},
                                        {"parent", WM_NCDESTROY, Arrival::Sent}});
  for (HWND gone : {parent, first, second, grandchild}) {
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(DestroyWindow(gone));
    EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageW(gone, WM_GETTEXTLENGTH, 0, 0), 0);
  }
}

DWORD WINAPI LeaveAWindowBehind(LPVOID parameter) {
  auto* windows = static_cast<RecordingWindows*>(parameter);
  HWND window = windows->Create("orphan", WS_VISIBLE, {0, 0, 30, 30});
  windows->Create("orphan child", WS_CHILD | WS_VISIBLE, {0, 0, 5, 5}, window);
  SetFocus(window);
  return 0;
}

TEST_F(WindowsTest, AThreadsWindowsGoWhenItEnds) {
  RecordingWindows orphans;
  DWORD orphanThread = 0;
  HANDLE thread = CreateThread(nullptr, 0, LeaveAWindowBehind, &orphans, 0, &orphanThread);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  // Nothing of the thread is left there (Windows finds its desktop, the stand-in nothing).
  EXPECT_NE(GetWindowThreadProcessId(WindowFromPoint(POINT{2, 2}), nullptr), orphanThread);
  EXPECT_EQ(GetFocus(), nullptr);
  // Quietly: their procedures can no longer run on the ended thread.
  EXPECT_EQ(orphans.Log().CountOf(WM_DESTROY), 0u);
}

TEST_F(WindowsTest, CloseDestroysThroughDefWindowProc) {
  HWND main = windows.Create("main");
  SendMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
}

// A subclass procedure that logs and passes on to the procedure it replaced.
WNDPROC gPrevious;
int gSubclassCalls;
LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ++gSubclassCalls;
  if (message == WM_USER + 7) return 777;
  return CallWindowProcW(gPrevious, window, message, wParam, lParam);
}

TEST_F(WindowsTest, SubclassingChainsAndRestores) {
  HWND main = windows.Create("main");
  DrainMessages();
  windows.Log().Clear();
  gSubclassCalls = 0;
  LONG original = GetWindowLongW(main, GWL_WNDPROC);
  gPrevious = reinterpret_cast<WNDPROC>(SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG>(&Subclass)));
  EXPECT_EQ(reinterpret_cast<LONG>(gPrevious), original);
  EXPECT_EQ(GetWindowLongW(main, GWL_WNDPROC), reinterpret_cast<LONG>(&Subclass));

  EXPECT_EQ(SendMessageW(main, WM_USER + 7, 0, 0), 777);  // taken by the subclass
  SendMessageW(main, WM_USER + 8, 1, 2);                  // passed on to the recorder
  EXPECT_EQ(gSubclassCalls, 2);
  ExpectSequence(windows.Log().Take(), {{"main", WM_USER + 8, Arrival::Sent, kParameters, 1, 2}});

  EXPECT_EQ(SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG>(gPrevious)),
            reinterpret_cast<LONG>(&Subclass));
  SendMessageW(main, WM_USER + 7, 0, 0);
  EXPECT_EQ(gSubclassCalls, 2);
  ExpectSequence(windows.Log().Take(), {{"main", WM_USER + 7, Arrival::Sent}});
}

TEST_F(WindowsTest, PropertiesAndLongValues) {
  HWND main = windows.Create("main");
  int object = 0;
  EXPECT_TRUE(SetPropA(main, "wkeEThis", &object));
  EXPECT_EQ(GetPropA(main, "wkeEThis"), &object);
  EXPECT_EQ(GetPropA(main, "other"), nullptr);
  EXPECT_EQ(RemovePropA(main, "wkeEThis"), &object);
  EXPECT_EQ(GetPropA(main, "wkeEThis"), nullptr);

  struct Case {
    int index;
    LONG value;
  } cases[] = {{GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED)}, {GWL_USERDATA, 1234}, {GWL_ID, 77}};
  for (const Case& c : cases) {
    LONG before = GetWindowLongW(main, c.index);
    EXPECT_EQ(SetWindowLongW(main, c.index, c.value), before) << c.index;
    EXPECT_EQ(GetWindowLongW(main, c.index), c.value) << c.index;
  }
  EXPECT_EQ(GetWindowLongW(main, GWL_STYLE) & WS_VISIBLE, static_cast<LONG>(WS_VISIBLE));
  EXPECT_EQ(GetWindowLongW(main, 12345), 0);
  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(main, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
}

TEST_F(WindowsTest, TextGoesThroughTheWindowProcedure) {
  HWND main = windows.Create("main");
  windows.Log().Clear();
  EXPECT_TRUE(SetWindowTextW(main, AsWide(u"登陆成功")));
  EXPECT_EQ(GetWindowTextLengthW(main), 4);
  char16_t buffer[8] = {};
  EXPECT_EQ(GetWindowTextW(main, AsWide(buffer), 8), 4);
  EXPECT_EQ(std::u16string(buffer), u"登陆成功");
  char16_t small[3] = {};
  EXPECT_EQ(GetWindowTextW(main, AsWide(small), 3), 2);
  EXPECT_EQ(std::u16string(small), u"登陆");
  ExpectSequence(windows.Log().Take(), {{"main", WM_SETTEXT, Arrival::Sent},
                                        {"main", WM_GETTEXTLENGTH, Arrival::Sent},
                                        {"main", WM_GETTEXT, Arrival::Sent, kWParam, 8},
                                        {"main", WM_GETTEXT, Arrival::Sent, kWParam, 3}});
}

TEST_F(WindowsTest, ClassesAreFoundByNameWithoutRegardToCase) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = AsWide(u"PlainWindow");
  ATOM atom = RegisterClassW(&windowClass);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClassW(&windowClass), 0);  // already registered
  HWND byName =
      CreateWindowExW(0, AsWide(u"plainwindow"), AsWide(u""), 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  HWND byAtom = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom)), AsWide(u""), 0, 0, 0, 5, 5,
                                nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(byName, nullptr);
  EXPECT_NE(byAtom, nullptr);
  EXPECT_EQ(
      CreateWindowExW(0, AsWide(u"NoSuchClass"), AsWide(u""), 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(CreateWindowExW(0, AsWide(u"PlainWindow"), AsWide(u""), WS_CHILD, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);  // a child needs a parent
  DestroyWindow(byName);
  DestroyWindow(byAtom);
  EXPECT_TRUE(UnregisterClassW(AsWide(u"PlainWindow"), nullptr));
  EXPECT_FALSE(UnregisterClassW(AsWide(u"PlainWindow"), nullptr));
}

}  // namespace
