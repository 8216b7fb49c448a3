// Input reaching the main window's controls: the start button's click, the pictures
// of the image buttons under the mouse, and the minimise button.
#include "app/pictures.h"
#include "main_window_fixture.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/list_box.h"
#include "ui/tab_control.h"

namespace main_window_test {
namespace {

// While the browser host still covers the panel the click must miss; after the compact layout and
// the list box moved aside the same click reaches the handler.
TEST_F(MainWindowTest, AClickAtTheStartButtonReachesItsClickHandler) {
  ui::Control& start = Get("开始按钮");
  int clicks = 0;
  start.onClick = [&] { ++clicks; };
  // While the browser host covers the panel, the click lands on the host.
  Click(CentreOf(start));
  EXPECT_EQ(clicks, 0);
  // After the login's slide the button is in view.
  CompactLayout();
  // Moves the list box in steps of 10 from 15 to 1005, then pumps once so the moves take effect
  // before the click.
  for (int left = 15; left <= 1005; left += 10) Get("列表框").SetLeft(left);
  Pump();
  Click(CentreOf(start));
  EXPECT_EQ(clicks, 1);
}

struct HoverRow {
  const char* name;
  int page;
  ui::Picture normal;
  ui::Picture over;
};

TEST_F(MainWindowTest, ImageButtonsChangePictureUnderTheMouse) {
  const HoverRow rows[] = {
      {"最小化", 0, MinimisePicture(false), MinimisePicture(true)},
      {"关闭", 0, ClosePicture(false), ClosePicture(true)},
      {"QQ客服按钮", 1, SupportBanner(BannerState::Normal), SupportBanner(BannerState::MouseOver)},
  };
  // For each button: select its tab page, park the mouse at the corner so it starts unhovered,
  // compare the exact pixels with the normal picture, then move over its centre and compare with
  // the hover picture and check the hand cursor.
  for (const HoverRow& row : rows) {
    ui::MainForm().Get<ui::TabControl>("分组夹").SelectPage(row.page);
    platform::InjectMouseMove(0, 0);
    Pump();
    ui::Control& button = Get(row.name);
    EXPECT_EQ(PixelsOf(button), OpaquePixels(row.normal)) << row.name << " normal";
    POINT centre = CentreOf(button);
    platform::InjectMouseMove(centre.x, centre.y);
    Pump();
    EXPECT_EQ(PixelsOf(button), OpaquePixels(row.over)) << row.name << " under the mouse";
    EXPECT_EQ(GetPropA(button.Handle(), platform::kCursorProperty), platform::kHandCursor) << row.name;
  }
}

// The press handler runs once on the way down, and the pressed picture shows while the button is
// held; the release adds no second call.
TEST_F(MainWindowTest, SupportBannerShowsItsPressedPictureWhileHeld) {
  ui::MainForm().Get<ui::TabControl>("分组夹").SelectPage(1);
  ui::Control& banner = Get("QQ客服按钮");
  int presses = 0;
  banner.onPress = [&] { ++presses; };  // stands in for opening the chat link
  POINT centre = CentreOf(banner);
  // Hovering first puts the banner in its mouse-over state before the button goes down.
  platform::InjectMouseMove(centre.x, centre.y);
  Pump();
  platform::InjectMouseButton(platform::MouseButton::Left, true, centre.x, centre.y);
  Pump();
  EXPECT_EQ(presses, 1) << "acts on the way down";
  EXPECT_EQ(PixelsOf(banner), OpaquePixels(SupportBanner(BannerState::Pressed)));
  platform::InjectMouseButton(platform::MouseButton::Left, false, centre.x, centre.y);
  Pump();
  EXPECT_EQ(presses, 1);
}

TEST_F(MainWindowTest, LinkLabelsActWhenTheButtonGoesDown) {
  ui::Control& homepage = Get("官网标签");
  int presses = 0;
  homepage.onPress = [&] { ++presses; };  // stands in for opening the browser
  POINT centre = CentreOf(homepage);
  platform::InjectMouseMove(centre.x, centre.y);
  platform::InjectMouseButton(platform::MouseButton::Left, true, centre.x, centre.y);
  Pump();
  EXPECT_EQ(presses, 1);
  platform::InjectMouseButton(platform::MouseButton::Left, false, centre.x, centre.y);
  Pump();
  EXPECT_EQ(presses, 1);
}

// Each press must minimise the window and add exactly one log line; only the line's end is
// compared, and restoring the window and parking the mouse prepare the next press.
TEST_F(MainWindowTest, MinimiseMinimisesAndLogsOneLinePerPress) {
  auto& log = ui::MainForm().Get<ui::ListBox>("记录列表框");
  for (int press = 1; press <= 2; ++press) {
    Click(CentreOf(Get("最小化")));
    EXPECT_TRUE(ui::MainForm().IsMinimised());
    ASSERT_EQ(log.Count(), press);
    std::string line = log.Item(press - 1);
    const std::string message = ":窗口已经最小化....";
    // Guards the substr below, which would throw on a line shorter than the message.
    ASSERT_GE(line.size(), message.size());
    EXPECT_EQ(line.substr(line.size() - message.size()), message);
    ShowWindow(ui::MainForm().Handle(), SW_RESTORE);
    platform::InjectMouseMove(0, 0);
    Pump();
  }
}

}  // namespace
}  // namespace main_window_test
