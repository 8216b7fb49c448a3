// The toolkit's controls driven from outside: properties, list operations, clicks,
// pictures per mouse state, transparent labels, text and tab pages.
#include <atomic>
#include <thread>

#include "toolkit_fixture.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/list_box.h"
#include "ui/tab_control.h"

namespace toolkit_test {
namespace {

// The created callback must run exactly once, with every described control already a window and
// the form already visible.
TEST(FormBuild, EveryControlExistsBeforeTheCreatedEvent) {
  platform::UseScreen("headless");
  int created = 0;
  auto form = ui::Form::Build(SmallForm(), [&](ui::Form& built) {
    ++created;
    // A fresh SmallForm() is built here only to walk the control names.
    for (const ui::ControlSpec& control : SmallForm().controls) {
      ui::Control* found = built.Find(control.name);
      ASSERT_NE(found, nullptr) << control.name;
      EXPECT_TRUE(IsWindow(found->Handle()));
    }
    EXPECT_TRUE(IsWindowVisible(built.Handle()));
  });
  EXPECT_EQ(created, 1);
  EXPECT_EQ(form->Find("无此控件"), nullptr);
  EXPECT_EQ(form->Caption(), "测试");
}

TEST_F(SmallFormTest, PropertiesReadBackWhatWasWritten) {
  ui::Control& button = *form->Find("按钮");
  struct Row {
    int left, top, width, height;
  } rows[] = {{120, 10, 80, 28}, {15, 12, 90, 30}, {0, 0, 1, 1}, {250, 150, 40, 20}};
  for (const Row& row : rows) {
    button.SetLeft(row.left);
    button.SetTop(row.top);
    button.SetWidth(row.width);
    button.SetHeight(row.height);
    EXPECT_EQ(button.Left(), row.left);
    EXPECT_EQ(button.Top(), row.top);
    EXPECT_EQ(button.Width(), row.width);
    EXPECT_EQ(button.Height(), row.height);
  }
  button.SetCaption("暂 停");
  EXPECT_EQ(button.Caption(), "暂 停");
  button.SetEnabled(false);
  EXPECT_FALSE(button.Enabled());
  button.SetVisible(false);
  EXPECT_FALSE(button.Visible());
  EXPECT_EQ(form->Width(), 300);
  form->SetWidth(200);
  EXPECT_EQ(form->Width(), 200);
  // Changing the form's width leaves its left edge alone.
  EXPECT_EQ(form->Left(), kFormLeft);
}

TEST_F(SmallFormTest, ListBoxOperationsFollowTheTable) {
  auto& list = form->Get<ui::ListBox>("列表");
  struct Row {
    const char* what;
    std::function<void()> action;
    int count;
    int selection;
    const char* last;
  };
  // Rows run in order on one list, so each expected state follows from the ones before. Deleting
  // index 0 moves the selection from 2 to 1, and deleting index 3 of 3 items is out of range.
  const Row rows[] = {
      {"as built, nothing selected", [] {}, 3, -1, "三"},
      {"append", [&] { list.Append("四"); }, 4, -1, "四"},
      {"select the third", [&] { list.SetSelection(2); }, 4, 2, "四"},
      {"delete before the selection moves it up", [&] { list.DeleteAt(0); }, 3, 1, "四"},
      {"delete out of range does nothing", [&] { list.DeleteAt(3); }, 3, 1, "四"},
      {"delete the selected item clears the selection", [&] { list.DeleteAt(1); }, 2, -1, "四"},
      {"selection out of range is none", [&] { list.SetSelection(7); }, 2, -1, "四"},
      {"delete the last", [&] { list.DeleteAt(1); }, 1, -1, "二"},
  };
  for (const Row& row : rows) {
    row.action();
    EXPECT_EQ(list.Count(), row.count) << row.what;
    EXPECT_EQ(list.Selection(), row.selection) << row.what;
    EXPECT_EQ(list.Item(list.Count() - 1), row.last) << row.what;
  }
  // Indices outside the list give an empty string.
  EXPECT_EQ(list.Item(-1), "");
  EXPECT_EQ(list.Item(5), "");
}

// A log view keeps its newest line in view, unless the person has scrolled up; a plain
// list stays where it is. The item a click on the top row selects tells the first row shown.
TEST_F(SmallFormTest, ALogViewFollowsItsNewestLineUntilScrolledUp) {
  auto& list = form->Get<ui::ListBox>("列表");
  RECT rect{};
  GetWindowRect(list.Handle(), &rect);
  // Clears the selection, then clicks 3 pixels below the list's top. The item that gets selected
  // is the first row shown.
  auto firstShown = [&] {
    list.SetSelection(-1);
    Click(POINT{rect.left + 20, rect.top + 3});
    Pump();
    return list.Selection();
  };
  auto wheel = [&](int delta) {
    // One notch is 120. Negative deltas scroll down, so -120 * 20 is twenty notches, enough to
    // pass the end of the list.
    platform::InjectMouseWheel(rect.left + 20, rect.top + 5, delta);
    Pump();
  };
  for (int i = 0; i < 30; ++i) list.Append("行");
  Pump();
  EXPECT_EQ(firstShown(), 0) << "a plain list stays at its top";

  list.FollowNewest(true);
  wheel(-120 * 20);  // to the end
  int atEnd = firstShown();
  // Above 0 proves the 30 rows are more than the list can show.
  ASSERT_GT(atEnd, 0);
  list.Append("新");
  Pump();
  EXPECT_EQ(firstShown(), atEnd + 1) << "the newest line comes into view";
  wheel(120);  // three rows up
  list.Append("又");
  Pump();
  // One notch up is three rows, so the view stays at atEnd + 1 - 3 while a line is appended.
  EXPECT_EQ(firstShown(), atEnd + 1 - 3) << "scrolled up: the view stays";
  wheel(-120 * 20);
  list.Append("再");
  Pump();
  // Three lines were appended since atEnd was taken, and the view is back at the end.
  EXPECT_EQ(firstShown(), atEnd + 3) << "back at the end: it follows again";
}

TEST_F(SmallFormTest, AClickOnAnItemSelectsItUnlessDisabled) {
  auto& list = form->Get<ui::ListBox>("列表");
  RECT rect{};
  GetWindowRect(list.Handle(), &rect);
  Click(POINT{rect.left + 20, rect.top + 3});
  Pump();
  EXPECT_EQ(list.Selection(), 0);
  // Once disabled, the same click leaves the selection at -1.
  list.SetEnabled(false);
  list.SetSelection(-1);
  Click(POINT{rect.left + 20, rect.top + 3});
  Pump();
  EXPECT_EQ(list.Selection(), -1);
}

TEST_F(SmallFormTest, PushButtonClicksOnReleaseOverIt) {
  ui::Control& button = *form->Find("按钮");
  int presses = 0, clicks = 0;
  // onPress fires on the button going down, and onClick only on a release over the button.
  button.onPress = [&] { ++presses; };
  button.onClick = [&] { ++clicks; };
  POINT centre = CentreOf(button);
  platform::InjectMouseMove(centre.x, centre.y);
  platform::InjectMouseButton(platform::MouseButton::Left, true, centre.x, centre.y);
  Pump();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(clicks, 0) << "a click waits for the release";
  platform::InjectMouseButton(platform::MouseButton::Left, false, centre.x, centre.y);
  Pump();
  EXPECT_EQ(clicks, 1);
  // Pressed over it, released elsewhere: no click.
  platform::InjectMouseButton(platform::MouseButton::Left, true, centre.x, centre.y);
  Pump();
  // The pointer moves away before the release, so the release is off the button.
  platform::InjectMouseMove(centre.x + 100, centre.y + 80);
  platform::InjectMouseButton(platform::MouseButton::Left, false, centre.x + 100, centre.y + 80);
  Pump();
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(clicks, 1);
  // After the release elsewhere, the mouse capture is gone too.
  EXPECT_EQ(GetCapture(), nullptr);
  // Disabled, even while held: nothing.
  platform::InjectMouseButton(platform::MouseButton::Left, true, centre.x, centre.y);
  Pump();
  // Disabled while held: the release gives no click, and the later Click adds no press either, so
  // presses stays at 3.
  button.SetEnabled(false);
  platform::InjectMouseButton(platform::MouseButton::Left, false, centre.x, centre.y);
  Pump();
  EXPECT_EQ(clicks, 1);
  Click(centre);
  Pump();
  EXPECT_EQ(presses, 3);
  EXPECT_EQ(clicks, 1);
}

TEST_F(SmallFormTest, ImageButtonShowsThePictureOfItsState) {
  ui::Control& image = *form->Find("图片按钮");
  POINT centre = CentreOf(image);
  struct Row {
    const char* what;
    std::function<void()> action;
    uint32_t colour;
  };
  // Rows run in order, with a Pump after each, and the pixel at the centre is checked against the
  // fixture colour for that mouse state.
  const Row rows[] = {
      {"normal", [] {}, kNormalColour},
      {"mouse over", [&] { platform::InjectMouseMove(centre.x, centre.y); }, kOverColour},
      {"pressed", [&] { platform::InjectMouseButton(platform::MouseButton::Left, true, centre.x, centre.y); },
       kPressedColour},
      {"released over it", [&] { platform::InjectMouseButton(platform::MouseButton::Left, false, centre.x, centre.y); },
       kOverColour},
      {"mouse gone", [&] { platform::InjectMouseMove(centre.x + 50, centre.y + 60); }, kNormalColour},
  };
  for (const Row& row : rows) {
    row.action();
    Pump();
    EXPECT_EQ(ScreenPixel(centre.x, centre.y), row.colour) << row.what;
  }
  EXPECT_EQ(GetPropA(image.Handle(), platform::kCursorProperty), platform::kHandCursor);
}

TEST_F(SmallFormTest, LabelShowsTheFormPictureUnderItAndInkedChineseText) {
  // The form's picture is placed from its top-left corner: pixel (x, y) of the form
  // shows picture pixel (x, y), also under a transparent label.
  ui::Control& label = *form->Find("标签");
  // Every pixel of a 120 by 20 area is compared with the picture's own value at that form
  // position, built from x in the red byte, y in the green byte and 0x40 in blue. Form position
  // (10, 5) gives 0xFF0A0540.
  int inked = 0, pictureShown = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 120; ++x) {
      int formX = label.Left() + x, formY = label.Top() + y;
      uint32_t pixel = ScreenPixel(kFormLeft + formX, kFormTop + formY);
      uint32_t picture = 0xFF000000u | (uint32_t(formX) << 16) | (uint32_t(formY) << 8) | 0x40;
      if (pixel == picture)
        ++pictureShown;
      else
        ++inked;
    }
  EXPECT_GT(pictureShown, 1000);
  EXPECT_GT(inked, 100) << "four Chinese characters leave ink";
  // Yellow ink: the text colour shows fully somewhere.
  bool yellow = false;
  // Exact yellow, 0xFFFFFF00, must appear at least once, so the text colour is drawn at full
  // strength somewhere.
  for (int x = 0; x < 120 && !yellow; ++x)
    for (int y = 0; y < 20 && !yellow; ++y)
      yellow = ScreenPixel(kFormLeft + label.Left() + x, kFormTop + label.Top() + y) == 0xFFFFFF00;
  EXPECT_TRUE(yellow);
}

TEST_F(SmallFormTest, SongAndHeiFacesDrawDifferently) {
  // Builds a mask with 1 where a pixel differs from the picture, measured from each label's own
  // corner, so two labels at different places compare fairly.
  auto ink = [](const ui::Control& label) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 120; ++x) {
        uint32_t p = ScreenPixel(kFormLeft + label.Left() + x, kFormTop + label.Top() + y);
        uint32_t picture = 0xFF000000u | (uint32_t(label.Left() + x) << 16) | (uint32_t(label.Top() + y) << 8) | 0x40;
        pixels.push_back(p == picture ? 0 : 1);
      }
    return pixels;
  };
  EXPECT_NE(ink(*form->Find("标签")), ink(*form->Find("宋体标签")));
}

TEST_F(SmallFormTest, TabPagesSwitchAndRaiseTheEventOncePerChange) {
  auto& tab = form->Get<ui::TabControl>("分页");
  int changes = 0;
  tab.onPageChanged = [&] { ++changes; };
  ui::Control& inner = *form->Find("页内");
  EXPECT_EQ(tab.SelectedPage(), 0);
  // The control 页内 is visible while page 0 is selected and hidden after the switch.
  EXPECT_TRUE(IsWindowVisible(inner.Handle()));
  tab.SelectPage(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(tab.SelectedPage(), 1);
  EXPECT_FALSE(IsWindowVisible(inner.Handle()));
  tab.SelectPage(1);
  // Reselecting page 1 and asking for page 5 both return early, so the count stays at 1.
  tab.SelectPage(5);
  EXPECT_EQ(changes, 1) << "no change, no event";
  // A click on the first caption of the strip.
  RECT rect{};
  GetWindowRect(tab.Handle(), &rect);
  // With page 1 selected, the first caption starts at x 2 and y 2, so (12, 10) from the tab's
  // corner falls inside it.
  Click(POINT{rect.left + 12, rect.top + 10});
  Pump();
  EXPECT_EQ(tab.SelectedPage(), 0);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(IsWindowVisible(inner.Handle()));
  // Pages follow their tab control's size.
  tab.SetWidth(200);
  tab.SetHeight(70);
  Pump();
  EXPECT_EQ(form->Find("页2")->Width(), 200);
  EXPECT_EQ(form->Find("页1")->Height(), 70);
}

// Moves the control from 15 to 1005 in steps of 10 and reads back each write. On success it stores
// 1005. On a mismatch it stores minus the last good value minus one, which is always negative (0
// gives -1), so the waiting loop ends either way.
DWORD WINAPI SlideFromWorker(LPVOID parameter) {
  auto* args = static_cast<std::pair<ui::Control*, std::atomic<int>*>*>(parameter);
  for (int left = 15; left <= 1005; left += 10) {
    args->first->SetLeft(left);
    if (args->first->Left() != left) break;
    args->second->store(left);
  }
  args->second->store(args->second->load() == 1005 ? 1005 : -args->second->load() - 1);
  return 0;
}

TEST_F(SmallFormTest, GeometryWrittenFromAWorkerThreadTakesEffectAtOnce) {
  ui::Control& list = *form->Find("列表");
  std::atomic<int> reached{0};
  std::pair<ui::Control*, std::atomic<int>*> args{&list, &reached};
  HANDLE thread = CreateThread(nullptr, 0, SlideFromWorker, &args, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The window's thread keeps serving the messages the moves send it.
  while (reached.load() != 1005 && reached.load() >= 0) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(reached.load(), 1005) << "each read after a write saw that write";
  EXPECT_EQ(list.Left(), 1005);
}

}  // namespace
}  // namespace toolkit_test
