// The page in CSS pixels on a denser display: the CSS size chosen for a view, where
// mouse places go, and Chromium told to draw at the display's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "device_scale.h"
#include "input_translator.h"
#include "launch_options.h"

namespace {

using wkechromium::DeviceScale;

// For each density and every view side up to 1300, CssSide must give the smallest CSS side whose
// picture, ceil(css * factor), covers the view. At 144 DPI the factor is 1.5, so a side of 800
// gives 533: 533 * 1.5 = 799.5, which rounds up to 800, while 532 * 1.5 = 798 falls short.
TEST(DeviceScaleTest, TheCssSideIsTheSmallestWhosePictureCoversTheView) {
  // Chromium's picture of CSS side c is ceil(c * factor): the view's side or one more.
  for (int dpi : {96, 120, 144, 168, 192, 110}) {
    const DeviceScale scale = DeviceScale::FromDpi(dpi);
    for (int side = 1; side <= 1300; ++side) {
      SCOPED_TRACE(::testing::Message() << dpi << " dpi, side " << side);
      const int css = scale.CssSide(side);
      // The 1e-9 keeps a product that should be whole, such as 534 * 1.5 = 801, from rounding up
      // one too far because of floating-point error.
      const double picture = std::ceil(css * scale.Factor() - 1e-9);
      ASSERT_GE(picture, side);
      ASSERT_LE(picture, side + 1);
      // This proves minimality: one CSS pixel fewer must leave the picture short of the view.
      ASSERT_LT(std::ceil((css - 1) * scale.Factor() - 1e-9), side) << "a smaller CSS side covers it too";
    }
  }
  struct Case {
    int dpi, side, css;
  } cases[] = {{96, 800, 800}, {144, 800, 533}, {144, 801, 534}, {144, 802, 535}, {120, 801, 641}, {168, 800, 457}};
  for (const auto& c : cases) EXPECT_EQ(DeviceScale::FromDpi(c.dpi).CssSide(c.side), c.css) << c.dpi << " " << c.side;
  EXPECT_EQ(DeviceScale::FromDpi(144).CssSide(0), 0);
}

TEST(DeviceScaleTest, ADensityBelowOrUnknownCountsAsOne) {
  // A density of zero or below counts as one, and so does one below 96.
  for (int dpi : {0, -1, 72, 96}) EXPECT_TRUE(DeviceScale::FromDpi(dpi).IsOne()) << dpi;
  EXPECT_DOUBLE_EQ(DeviceScale::FromDpi(144).Factor(), 1.5);
  // 100.4 * 1.5 = 150.6, which becomes 151 device pixels.
  EXPECT_EQ(DeviceScale::FromDpi(144).ToDevice(100.4), 151);
}

TEST(DeviceScaleTest, MousePlacesGoToThePageInCssPixels) {
  constexpr unsigned kLeftDown = 0x0201;  // WM_LBUTTONDOWN
  wkechromium::InputTranslator scaled(DeviceScale::FromDpi(144));
  // Device places are divided by 1.5: 150 becomes 100 and 45 becomes 30.
  auto press = scaled.Mouse(kLeftDown, 150, 45, 0x0001);
  ASSERT_TRUE(press);
  EXPECT_DOUBLE_EQ((*press)["x"].get<double>(), 100.0);
  EXPECT_DOUBLE_EQ((*press)["y"].get<double>(), 30.0);
  // The first two arguments are the place, so 3 becomes 2. 301 / 1.5 is not whole, and the
  // fraction is kept.
  auto wheel = scaled.Wheel(3, 301, -120, 0);
  EXPECT_DOUBLE_EQ(wheel["x"].get<double>(), 2.0);
  EXPECT_DOUBLE_EQ(wheel["y"].get<double>(), 301 / 1.5);
  // At 96 DPI the places stay whole numbers, as before.
  wkechromium::InputTranslator plain;
  auto same = plain.Mouse(kLeftDown, 150, 45, 0x0001);
  ASSERT_TRUE(same);
  EXPECT_TRUE((*same)["x"].is_number_integer());
  EXPECT_EQ((*same)["x"], 150);
}

TEST(DeviceScaleTest, ChromiumDrawsAtTheDisplaysScale) {
  auto has = [](const wkechromium::LaunchOptions& launch, const std::string& s) {
    return std::find(launch.switches.begin(), launch.switches.end(), s) != launch.switches.end();
  };
  // The switch carries the factor as a decimal: 1.5 at 144 DPI and 1.25 at 120 DPI.
  EXPECT_TRUE(has(wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile", false, DeviceScale::FromDpi(144)),
                  "--force-device-scale-factor=1.5"));
  EXPECT_TRUE(has(wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile", false, DeviceScale::FromDpi(120)),
                  "--force-device-scale-factor=1.25"));
  // Without a scale argument, no device-scale switch of any value is added.
  auto plain = wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile");
  EXPECT_FALSE(std::any_of(plain.switches.begin(), plain.switches.end(),
                           [](const std::string& s) { return s.rfind("--force-device-scale-factor", 0) == 0; }));
}

}  // namespace
