// Headless screenshots of both arrangements: the full one before the login (page 1,
// the browser host on top) and the compact one on page 2. With PROMO_DOCS_DIR set
// they are also written there as main-window-full.png and main-window-compact.png.
#include <cstdlib>

#include "app/pictures.h"
#include "main_window_fixture.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/tab_control.h"

namespace main_window_test {
namespace {

void WriteShot(const std::string& name) {
  std::string local = ::testing::TempDir() + name;
  EXPECT_TRUE(platform::SaveScreenshot(local));
  if (const char* docs = std::getenv("PROMO_DOCS_DIR")) EXPECT_TRUE(platform::SaveScreenshot(std::string(docs) + "/" + name));
}

uint32_t FramePixel(const platform::Frame& frame, int x, int y) {
  return frame.pixels[static_cast<size_t>(y) * frame.width + x];
}

bool IsGreen(uint32_t pixel) {
  int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return g > r + 30 && g > b + 30;
}

TEST_F(MainWindowTest, FullArrangementShowsTheBrowserHostOverPageOne) {
  ui::MainForm().Find("logo标签")->SetCaption("城市社区推广助手");
  Pump();
  platform::Frame frame = platform::UseScreen("headless").Compose();
  ASSERT_EQ(frame.width, 1060);
  ASSERT_EQ(frame.height, 650);
  // Wallpaper around the tab control, the white browser host inside it.
  EXPECT_TRUE(IsGreen(FramePixel(frame, 500, 20)));
  EXPECT_TRUE(IsGreen(FramePixel(frame, 500, 640)));
  EXPECT_EQ(FramePixel(frame, 6 + 5 + 600, 33 + 24 + 300), 0xFFFFFFFFu);
  // The start button lies under the host: no trace of its face.
  EXPECT_EQ(FramePixel(frame, 6 + 589 + 50, 33 + 192 + 14), 0xFFFFFFFFu);
  // The close button's picture in the top right corner.
  EXPECT_EQ(FramePixel(frame, 1035 + 10, 3 + 10), ClosePicture(false).pixels[10 * 21 + 10] | 0xFF000000u);
  WriteShot("main-window-full.png");
}

TEST_F(MainWindowTest, CompactArrangementOnPageTwoShowsTheContactPage) {
  ui::MainForm().Get<ui::TabControl>("分组夹").SelectPage(1);
  Pump();
  platform::Frame frame = platform::UseScreen("headless").Compose();
  ASSERT_EQ(frame.width, 710);
  ASSERT_EQ(frame.height, 290);
  // The banner at 分组夹 + page + 分组框3 + its own place.
  ui::Picture banner = SupportBanner(BannerState::Normal);
  int left = 6 + 8 + 183, top = 33 + 129 + 36;
  EXPECT_EQ(FramePixel(frame, left + 100, top + 5), banner.pixels[5 * 432 + 100] | 0xFF000000u);
  EXPECT_EQ(FramePixel(frame, 659 + 10, 3 + 10), MinimisePicture(false).pixels[10 * 21 + 10] | 0xFF000000u);
  WriteShot("main-window-compact.png");
}

}  // namespace
}  // namespace main_window_test
