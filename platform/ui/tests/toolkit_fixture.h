// A small form with one control of each kind, built on the headless screen, and the
// helpers the toolkit tests share. Texts here are GBK, as the toolkit takes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/screen.h"
#include "testing/clicks.h"
#include "testing/virtual_clock_fixture.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/list_box.h"
#include "ui/message_loop.h"
#include "ui/tab_control.h"
#include "win/windows.h"

namespace toolkit_test {

inline void Pump() { ui::ProcessPendingMessages(); }

constexpr int kFormLeft = 40;
constexpr int kFormTop = 40;

inline ui::Picture SolidPicture(int width, int height, uint32_t colour) {
  ui::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<size_t>(width) * height, colour);
  return picture;
}

// A picture whose every pixel tells its place: red = x, green = y.
inline ui::Picture PlacePicture(int width, int height) {
  ui::Picture picture = SolidPicture(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | 0x40;
  return picture;
}

constexpr uint32_t kNormalColour = 0xFFFF0000;
constexpr uint32_t kOverColour = 0xFF00FF00;
constexpr uint32_t kPressedColour = 0xFF0000FF;

inline ui::FormSpec SmallForm() {
  ui::FormSpec spec;
  spec.caption = "测试";
  spec.left = kFormLeft;
  spec.top = kFormTop;
  spec.width = 300;
  spec.height = 200;
  spec.background = PlacePicture(400, 300);
  auto add = [&spec](ui::ControlSpec control) { spec.controls.push_back(std::move(control)); };
  ui::ControlSpec list;
  list.name = "列表";
  list.kind = ui::ControlKind::ListBox;
  list.left = 10, list.top = 10, list.width = 100, list.height = 60;
  list.items = {"一", "二", "三"};
  add(list);
  ui::ControlSpec button;
  button.name = "按钮";
  button.kind = ui::ControlKind::PushButton;
  button.left = 120, button.top = 10, button.width = 80, button.height = 28;
  button.caption = "开始";
  add(button);
  ui::ControlSpec image;
  image.name = "图片按钮";
  image.kind = ui::ControlKind::ImageButton;
  image.left = 210, image.top = 10, image.width = 20, image.height = 20;
  image.cursor = ui::CursorKind::Hand;
  image.pictures = {SolidPicture(20, 20, kNormalColour), SolidPicture(20, 20, kOverColour),
                    SolidPicture(20, 20, kPressedColour)};
  add(image);
  ui::ControlSpec label;
  label.name = "标签";
  label.kind = ui::ControlKind::Label;
  label.left = 10, label.top = 76, label.width = 120, label.height = 20;
  label.caption = "标签文字";
  label.font = ui::FontSpec{"黑体", 14, ui::FontWeight::Bold};
  label.text = ui::Colour{255, 255, 0};
  label.transparentBackground = true;
  add(label);
  ui::ControlSpec song = label;
  song.name = "宋体标签";
  song.left = 140;
  song.font.face = "宋体";
  add(song);
  ui::ControlSpec tab;
  tab.name = "分页";
  tab.kind = ui::ControlKind::TabControl;
  tab.left = 10, tab.top = 100, tab.width = 280, tab.height = 90;
  add(tab);
  ui::ControlSpec page1;
  page1.name = "页1";
  page1.kind = ui::ControlKind::TabPage;
  page1.parent = "分页";
  page1.caption = "第一页";
  add(page1);
  ui::ControlSpec inner;
  inner.name = "页内";
  inner.kind = ui::ControlKind::Label;
  inner.parent = "页1";
  inner.left = 5, inner.top = 24, inner.width = 50, inner.height = 16;
  inner.caption = "内容";
  add(inner);
  ui::ControlSpec page2 = page1;
  page2.name = "页2";
  page2.caption = "第二页";
  add(page2);
  spec.timers = {ui::TimerSpec{"钟", 0}};
  return spec;
}


inline uint32_t ScreenPixel(int x, int y) {
  platform::Frame frame = platform::UseScreen("headless").Compose();
  int fx = x - kFormLeft, fy = y - kFormTop;
  if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) return 0;
  return frame.pixels[static_cast<size_t>(fy) * frame.width + fx];
}

using platform::testing::CentreOf;
using platform::testing::Click;

// The small form on the headless screen and the virtual clock.
class FormOnVirtualClockTest : public platform::testing::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    platform::UseScreen("headless");
    form = ui::Form::Build(SmallForm(), nullptr);
  }
  void TearDown() override {
    form.reset();
    Pump();
    VirtualClockTest::TearDown();
  }
  std::unique_ptr<ui::Form> form;
};

class SmallFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseScreen("headless");
    form = ui::Form::Build(SmallForm(), nullptr);
    ASSERT_NE(form, nullptr);
    Pump();
  }
  void TearDown() override {
    platform::InjectMouseMove(0, 0);
    form.reset();
    Pump();
  }
  std::unique_ptr<ui::Form> form;
};

}  // namespace toolkit_test
