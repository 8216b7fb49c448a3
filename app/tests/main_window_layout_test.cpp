// The main window's geometry in both arrangements, the order in which an arrangement
// writes it, and the tab switch before and after the login.
#include <atomic>
#include <map>
#include <string>

#include "main_window_fixture.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/list_box.h"
#include "ui/tab_control.h"

namespace main_window_test {
namespace {

// The left, top, width and height of one control, in pixels.
struct Box {
  int left, top, width, height;
};

// One control's expected box in the full arrangement and in the compact one. Most rows have two
// equal boxes: these controls are ones the arrangement leaves where they are.
struct GeometryRow {
  const char* name;  // "" for the main window
  Box full;
  Box compact;
};

// The full-to-compact changes are not one uniform shift. 最小化 and 关闭 move left by 352 (1011 to 659,
// 1035 to 683), and 分组夹 narrows by the same 352 (1050 to 698). The window itself narrows by 350
// (1060 to 710), and so does 使用说明标签's left (950 to 600).
const GeometryRow kGeometry[] = {
    {"", {50, 50, 1060, 650}, {50, 50, 710, 290}},
    {"图片框1", {2, 2, 24, 24}, {2, 2, 24, 24}},
    {"logo标签", {30, 5, 274, 18}, {30, 5, 274, 18}},
    {"最小化", {1011, 3, 21, 21}, {659, 3, 21, 21}},
    {"关闭", {1035, 3, 21, 21}, {683, 3, 21, 21}},
    {"分组夹", {6, 33, 1050, 597}, {6, 33, 698, 231}},
    {"官网标签", {6, 632, 117, 16}, {6, 268, 117, 16}},
    {"使用说明标签", {950, 632, 104, 16}, {600, 268, 104, 16}},
    {"列表框", {5, 24, 1037, 565}, {5, 24, 1037, 565}},
    {"记录列表框", {5, 125, 578, 95}, {5, 125, 578, 95}},
    {"链接列表框", {5, 24, 578, 95}, {5, 24, 578, 95}},
    {"区域列表框", {589, 24, 100, 160}, {589, 24, 100, 160}},
    {"开始按钮", {589, 192, 100, 28}, {589, 192, 100, 28}},
    {"分组框3", {8, 129, 682, 94}, {8, 129, 682, 94}},
    {"标签4", {49, 36, 125, 35}, {49, 36, 125, 35}},
    {"QQ客服按钮", {183, 36, 432, 35}, {183, 36, 432, 35}},
};

// Checks every row's four values against the chosen arrangement. Each failure carries context and
// the row's name, so a mismatch shows both the phase and the control.
void ExpectArrangement(bool compact, const char* context) {
  for (const GeometryRow& row : kGeometry) {
    // An empty name picks the main form itself; any other name is looked up among the form's
    // controls.
    const ui::Control& control = *row.name ? *ui::MainForm().Find(row.name) : static_cast<ui::Control&>(ui::MainForm());
    const Box& want = compact ? row.compact : row.full;
    EXPECT_EQ(control.Left(), want.left) << context << ": " << row.name;
    EXPECT_EQ(control.Top(), want.top) << context << ": " << row.name;
    EXPECT_EQ(control.Width(), want.width) << context << ": " << row.name;
    EXPECT_EQ(control.Height(), want.height) << context << ": " << row.name;
  }
}

// Going compact and then full again shows that FullLayout puts every row back to its first box.
// Pump after each step lets queued window messages land before the positions are read.
TEST_F(MainWindowTest, EveryControlStandsWhereTheArrangementPutsIt) {
  ExpectArrangement(false, "as built");
  CompactLayout();
  Pump();
  ExpectArrangement(true, "compact");
  FullLayout();
  Pump();
  ExpectArrangement(false, "full again");
}

// Most checks read the form description MainWindowForm returns. The last three ask the running
// form: no region selected, and both timers with a period of 0.
TEST_F(MainWindowTest, FormTableCarriesCaptionsFontsAndColours) {
  ui::FormSpec spec = MainWindowForm();
  std::map<std::string, ui::ControlSpec> byName;
  // std::map operator[] yields a default ControlSpec for a name the table lacks. A later duplicate
  // name would replace the earlier one.
  for (const ui::ControlSpec& control : spec.controls) byName[control.name] = control;
  EXPECT_EQ(spec.background.width, 2560);
  EXPECT_EQ(spec.background.height, 1600);
  EXPECT_EQ(byName["分组夹页1"].caption, "登陆引擎 / 功能设置   ");
  EXPECT_EQ(byName["开始按钮"].caption, "开 始 推 广");
  EXPECT_EQ(byName["开始按钮"].font.face, "黑体");
  EXPECT_EQ(byName["开始按钮"].font.heightPx, 14);
  EXPECT_EQ(byName["官网标签"].caption, "点击这里进入官网");
  EXPECT_EQ(byName["使用说明标签"].caption, "点击查看使用说明");
  EXPECT_EQ(byName["官网标签"].font.face, "宋体");
  EXPECT_TRUE(byName["logo标签"].transparentBackground);
  EXPECT_EQ(byName["logo标签"].text.g, 255);
  EXPECT_EQ(byName["记录列表框"].text.r, 255);
  EXPECT_EQ(byName["记录列表框"].text.b, 255);
  EXPECT_EQ(byName["区域列表框"].items.size(), 74u);
  EXPECT_EQ(byName["最小化"].pictures.size(), 2u);
  EXPECT_EQ(byName["关闭"].pictures.size(), 2u);
  EXPECT_EQ(byName["QQ客服按钮"].pictures.size(), 3u);
  EXPECT_EQ(byName["QQ客服按钮"].pictures[0].width, 432);
  EXPECT_EQ(byName["图片框1"].pictures[0].width, 32);
  EXPECT_EQ(byName["分组夹"].cursor, ui::CursorKind::Hand);
  EXPECT_EQ(ui::MainForm().Get<ui::ListBox>("区域列表框").Selection(), -1);
  EXPECT_EQ(ui::MainForm().GetTimer("登陆时钟").Period(), 0);
  EXPECT_EQ(ui::MainForm().GetTimer("循环时钟").Period(), 0);
}

// The arrangement's writes, seen as the moves and sizes the windows hear.
struct Heard {
  // The row's name from the listened table, the message, and the two signed 16-bit halves of
  // lParam. These are width and height for WM_SIZE, and x and y for WM_MOVE.
  std::string window;
  UINT message;
  int a, b;
};
// gHeard keeps the messages in arrival order. gListened maps each hooked handle to its name and to
// the procedure it replaced.
std::vector<Heard> gHeard;
std::map<HWND, std::pair<std::string, WNDPROC>> gListened;

LRESULT CALLBACK Listening(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& entry = gListened[window];
  // The int16_t cast keeps negative coordinates negative: an x of -5 arrives as 0xFFFB in the low
  // word and is stored as -5.
  if (message == WM_SIZE || message == WM_MOVE)
    gHeard.push_back(Heard{entry.first, message, static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                           static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))});
  // Every message, recorded or not, goes on to the replaced procedure, so the hooked windows
  // behave as before.
  return CallWindowProcW(entry.second, window, message, wParam, lParam);
}

// Each write shows as its own message. The form hears 710 wide while still 650 high, then 290
// high; 分组夹 does the same. 使用说明标签 is heard at left 600 with top 632, then at top 268. 官网标签 is
// heard once, since its left stays 6. Only width-then-height and left-then-top writes, row by row,
// produce this sequence.
TEST_F(MainWindowTest, CompactLayoutWritesRowByRowWidthBeforeHeightLeftBeforeTop) {
  // Only the rows whose compact box differs from the full one are hooked.
  const char* names[] = {"", "分组夹", "最小化", "关闭", "官网标签", "使用说明标签"};
  gHeard.clear();
  gListened.clear();
  for (const char* name : names) {
    HWND window = *name ? ui::MainForm().Find(name)->Handle() : ui::MainForm().Handle();
    // The old procedure is saved before it is replaced, so Listening can forward to it and the
    // loop at the end can restore it.
    gListened[window] = {name, reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC))};
    SetWindowLongW(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<uintptr_t>(&Listening)));
  }
  CompactLayout();
  Pump();
  const Heard expected[] = {
      {"", WM_SIZE, 710, 650},       {"", WM_SIZE, 710, 290},       {"分组夹", WM_SIZE, 698, 597},
      {"分组夹", WM_SIZE, 698, 231}, {"最小化", WM_MOVE, 659, 3},   {"关闭", WM_MOVE, 683, 3},
      {"官网标签", WM_MOVE, 6, 268}, {"使用说明标签", WM_MOVE, 600, 632}, {"使用说明标签", WM_MOVE, 600, 268},
  };
  // Stops before the loop below indexes expected, if the counts differ.
  ASSERT_EQ(gHeard.size(), std::size(expected));
  for (size_t i = 0; i < gHeard.size(); ++i) {
    EXPECT_EQ(gHeard[i].window, expected[i].window) << i;
    EXPECT_EQ(gHeard[i].message, expected[i].message) << i;
    EXPECT_EQ(gHeard[i].a, expected[i].a) << i;
    EXPECT_EQ(gHeard[i].b, expected[i].b) << i;
  }
  // Puts each window's own procedure back, so later tests meet unhooked windows.
  for (auto& [window, entry] : gListened)
    SetWindowLongW(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<uintptr_t>(entry.second)));
}

// Before the login, page index 1 gives the compact arrangement and page 0 the full one. Going back
// to full also shows the browser host 列表框 again.
TEST_F(MainWindowTest, BeforeTheLoginThePageChoosesTheArrangement) {
  auto& tab = ui::MainForm().Get<ui::TabControl>("分组夹");
  tab.SelectPage(1);
  Pump();
  EXPECT_EQ(ui::MainForm().Width(), 710);
  EXPECT_EQ(ui::MainForm().Height(), 290);
  EXPECT_EQ(Get("关闭").Left(), 683);
  tab.SelectPage(0);
  Pump();
  EXPECT_EQ(ui::MainForm().Width(), 1060);
  EXPECT_EQ(ui::MainForm().Height(), 650);
  EXPECT_EQ(Get("关闭").Left(), 1035);
  EXPECT_TRUE(IsWindowVisible(Get("列表框").Handle())) << "the browser is in view again";
}

TEST_F(MainWindowTest, AfterTheLoginTheWindowStaysCompactOnEitherPage) {
  // Once loggedIn is set and the window is compact, switching pages back and forth keeps it at 710
  // by 290.
  AppState.loggedIn = true;
  CompactLayout();
  auto& tab = ui::MainForm().Get<ui::TabControl>("分组夹");
  for (int page : {1, 0, 1, 0}) {
    tab.SelectPage(page);
    Pump();
    EXPECT_EQ(ui::MainForm().Width(), 710) << "page " << page;
    EXPECT_EQ(ui::MainForm().Height(), 290) << "page " << page;
  }
}

// At first the browser host 列表框 is the window under the start button's centre. After 100 steps of
// 10 (left 15 to 1005) the button itself is found there.
TEST_F(MainWindowTest, BrowserHostLiesAboveThePanelUntilItSlidesAway) {
  POINT start = CentreOf(Get("开始按钮"));
  EXPECT_EQ(WindowFromPoint(start), Get("列表框").Handle());
  for (int left = 15; left <= 1005; left += 10) Get("列表框").SetLeft(left);
  Pump();
  EXPECT_EQ(WindowFromPoint(start), Get("开始按钮").Handle());
}

// Runs on a worker thread. Starting from the table's left of 5, the do-while steps through 15, 25,
// ... 995, which is still below 1000, then 1005, where it stops. That 1005 is the value checked
// afterwards.
DWORD WINAPI LoginSlide(LPVOID done) {
  CompactLayout();
  ui::Control& host = *ui::MainForm().Find("列表框");
  do host.SetLeft(host.Left() + 10);
  while (host.Left() < 1000);
  // Set only after every write, so the main thread's wait covers them all.
  static_cast<std::atomic<bool>*>(done)->store(true);
  return 0;
}

TEST_F(MainWindowTest, CompactLayoutAndTheSlideWorkFromAWorkerThread) {
  std::atomic<bool> done{false};
  HANDLE thread = CreateThread(nullptr, 0, LoginSlide, &done, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The main thread keeps pumping its queue while it waits. MsgWaitForMultipleObjects with no
  // handles sleeps up to 5 ms, or less if input arrives, so the loop neither spins nor stalls.
  while (!done.load()) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  Pump();
  for (const GeometryRow& row : kGeometry) {
    // 列表框 is skipped because the slide has moved it away from its table position. Tops are not
    // compared in this loop.
    if (std::string(row.name) == "列表框") continue;
    const ui::Control& control = *row.name ? *ui::MainForm().Find(row.name) : static_cast<ui::Control&>(ui::MainForm());
    EXPECT_EQ(control.Left(), row.compact.left) << row.name;
    EXPECT_EQ(control.Width(), row.compact.width) << row.name;
    EXPECT_EQ(control.Height(), row.compact.height) << row.name;
  }
  EXPECT_EQ(Get("列表框").Left(), 1005);
  // 分组夹页1's width equals 分组夹's compact width of 698.
  EXPECT_EQ(Get("分组夹页1").Width(), 698) << "the pages follow their tab control";
}

}  // namespace
}  // namespace main_window_test
