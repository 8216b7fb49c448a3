// The view's picture as the frame policy gets it from Chromium, over a connection
// whose commands the test reads: every frame is acknowledged, a JPEG frame that no
// other follows within the settling time brings one exact still, and a still that
// the page has moved on from, or that comes back for a policy that is gone, is not
// taken.
#include "frame_policy_fixture.h"

namespace {

using namespace frame_policy_fixture;

TEST_F(FramePolicyTest, AJpegFrameThatNothingFollowsBringsOneExactStill) {
  Frame(image_fixtures::kSolidJpeg);
  EXPECT_EQ(Sent(), Methods{"Page.screencastFrameAck"});
  EXPECT_FALSE(policy->Frame().IsExact());
  EXPECT_EQ(deadlines.Waiting(), 1u);
  deadlines.RunAll();
  EXPECT_EQ(Sent(), Methods{"Page.captureScreenshot png"});
  EXPECT_EQ(lastParams.value("optimizeForSpeed", false), true);
  AnswerLastWith(PngOf(0x80));
  EXPECT_TRUE(policy->Frame().IsExact());
  EXPECT_EQ(FirstPixel(), 0xFF800000u);

  // The same frame again (as a still brings one) changes nothing and asks for nothing.
  Frame(image_fixtures::kSolidJpeg);
  EXPECT_EQ(Sent(), Methods{"Page.screencastFrameAck"});
  EXPECT_EQ(deadlines.Waiting(), 0u);
  EXPECT_TRUE(policy->Frame().IsExact());
}

// Keys typed after a frame are on their way to frames of their own: no still is asked
// for while input keeps coming; once it stops, the still comes as for any frame.
TEST_F(FramePolicyTest, NoStillIsAskedForWhileInputIsUnderWay) {
  Frame(image_fixtures::kSolidJpeg);
  Sent();
  policy->InputSent();  // a key, whose frame is not there yet
  EXPECT_EQ(deadlines.Waiting(), 2u);  // the settling and the input's watch
  Frame(PngOf(0x10));                  // a frame after the key: the screencast is alive
  deadlines.RunAll();
  EXPECT_EQ(Sent(), Methods{"Page.screencastFrameAck"}) << "a still was asked for with a key under way";
  EXPECT_EQ(policy->StillsRequested(), 0u);
  policy->InputSent();  // another key, its frame, and then no more keys
  Frame(PngOf(0x11));
  deadlines.RunAll();
  EXPECT_EQ(Sent(), Methods{"Page.screencastFrameAck"}) << "a still was asked for with a key under way";
  deadlines.RunAll();  // the settling time passes with no input
  EXPECT_EQ(Sent(), Methods{"Page.captureScreenshot png"});
  EXPECT_EQ(policy->StillsRequested(), 1u);
  AnswerLastWith(PngOf(0x80));
  EXPECT_EQ(policy->StillsAnswered(), 1u);
  EXPECT_EQ(FirstPixel(), 0xFF800000u);
}

TEST_F(FramePolicyTest, AStillThePageHasMovedOnFromIsNotTaken) {
  Frame(image_fixtures::kSolidJpeg);
  deadlines.RunAll();
  EXPECT_EQ(Sent(), (Methods{"Page.screencastFrameAck", "Page.captureScreenshot png"}));
  const int stale = lastId;
  Frame(PngOf(0x10));                   // a frame of its own between two moving ones
  Frame(image_fixtures::kSolidJpeg);    // the page moves again
  Sent();
  lastId = stale;
  AnswerLastWith(PngOf(0x80));
  EXPECT_FALSE(policy->Frame().IsExact()) << "the still was taken before the page moved on";
}

TEST_F(FramePolicyTest, LaterWorkForAPolicyThatIsGoneDoesNothing) {
  Frame(image_fixtures::kSolidJpeg);
  policy->RequestStillAfter(250);
  Sent();
  policy.reset();
  deadlines.RunAll();
  EXPECT_EQ(Sent(), Methods{});
}

TEST_F(FramePolicyTest, ANewSizeIsTakenOnceAndTheScreencastKeepsTheViewsFormat) {
  EXPECT_TRUE(policy->TakeResizePending());  // the set-up's size
  EXPECT_FALSE(policy->Resize(8, 8));
  EXPECT_FALSE(policy->TakeResizePending());
  EXPECT_TRUE(policy->Resize(-5, 8));
  EXPECT_EQ(policy->Width(), 0);
  EXPECT_TRUE(policy->TakeResizePending());
  EXPECT_FALSE(policy->TakeResizePending());
  EXPECT_TRUE(policy->SetTransparent(true));
  EXPECT_FALSE(policy->SetTransparent(true));
  policy->StartScreencast(true);
  EXPECT_EQ(Sent(), (Methods{"Page.stopScreencast", "Page.startScreencast png"}));
  policy->SetTransparent(false);
  policy->StartScreencast(false);
  EXPECT_EQ(Sent(), Methods{"Page.startScreencast jpeg"});
}

// At 144 DPI the page is laid out in CSS pixels, 1.5 device pixels each: a view of
// 8 x 8 device pixels is a page of 5 x 5 (its picture 8 x 8); at other sizes the
// picture can be a pixel larger than the view.
class ScaledFramePolicyTest : public FramePolicyTest {
 protected:
  void SetUp() override {
    FramePolicyTest::SetUp();
    policy = FramePolicy::Make(session, deadlines, ViewNotifier::Make(reinterpret_cast<wkeWebView>(0x40), deadlines),
                               DeviceScale::FromDpi(144));
    policy->Resize(8, 8);
  }
};

TEST_F(ScaledFramePolicyTest, ThePageIsSizedInCssPixelsAtTheDisplaysScale) {
  EXPECT_EQ(policy->DeviceMetrics(),
            Json({{"width", 5}, {"height", 5}, {"deviceScaleFactor", 1.5}, {"mobile", false}}));
  policy->Resize(801, 600);
  EXPECT_EQ(policy->DeviceMetrics(),
            Json({{"width", 534}, {"height", 400}, {"deviceScaleFactor", 1.5}, {"mobile", false}}));
}

TEST_F(ScaledFramePolicyTest, PicturesAPixelLargerThanTheViewAreTakenAndCutToIt) {
  struct Case {
    int width, height;
    bool taken;
  } cases[] = {{8, 8, true}, {9, 9, true}, {9, 8, true}, {7, 8, false}, {8, 7, false}, {10, 8, false}, {8, 10, false}};
  uint8_t red = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    ++red;
    Frame(PngOf(red, c.width, c.height));
    Sent();
    EXPECT_EQ(FirstPixel() == (0xFF000000u | uint32_t{red} << 16), c.taken);
  }
}

TEST_F(ScaledFramePolicyTest, AStillIsClippedToTheVisualViewportSoItIsTheViewsSize) {
  policy->RequestStill();
  EXPECT_EQ(Sent(), Methods{"Page.getLayoutMetrics"});
  connection.OnMessage(
      Json({{"id", lastId}, {"result", {{"cssVisualViewport", {{"pageX", 3}, {"pageY", 40}}}}}}).dump());
  EXPECT_EQ(Sent(), Methods{"Page.captureScreenshot png"});
  const Json& clip = lastParams.at("clip");
  EXPECT_EQ(clip.at("x"), 3.0);
  EXPECT_EQ(clip.at("y"), 40.0);
  EXPECT_DOUBLE_EQ(clip.at("width").get<double>(), 8 / 1.5);
  EXPECT_DOUBLE_EQ(clip.at("height").get<double>(), 8 / 1.5);
  EXPECT_EQ(clip.at("scale"), 1);
  AnswerLastWith(PngOf(0x80));
  EXPECT_TRUE(policy->Frame().IsExact());
  EXPECT_EQ(FirstPixel(), 0xFF800000u);
}

TEST_F(FramePolicyTest, InputThatNoFrameFollowsRestartsTheScreencastWithAStill) {
  // A frame after the input: the screencast is alive, nothing more is asked.
  policy->InputSent();
  policy->InputSent();  // one check at a time
  EXPECT_EQ(deadlines.Waiting(), 1u);
  Frame(image_fixtures::kSolidJpeg);
  Sent();
  deadlines.RunAll();
  EXPECT_EQ(Sent(), Methods{"Page.captureScreenshot png"}) << "only the settling still of the frame";
  // No frame after the input: the screencast starts anew and a still shows the page.
  policy->InputSent();
  deadlines.RunAll();
  EXPECT_EQ(Sent(), (Methods{"Page.stopScreencast", "Page.startScreencast jpeg", "Page.captureScreenshot png"}));
  AnswerLastWith(PngOf(0x90));
  EXPECT_EQ(FirstPixel(), 0xFF900000u);
  // The next input is watched again.
  policy->InputSent();
  EXPECT_EQ(deadlines.Waiting(), 1u);
}

// Under load Chromium can go back to the page size before the latest: after frames of
// the view's size, only frames of the old one come. The first such frame gives Chromium
// the view's size again; frames of the old size still under way after a resize do not.
TEST_F(FramePolicyTest, AFrameOfTheOldSizeAfterOnesOfTheNewSizeGivesChromiumTheSizeAgain) {
  const Json resent = {{"width", 8}, {"height", 8}, {"deviceScaleFactor", 1.0}, {"mobile", false}};
  struct Case {
    const char* name;
    std::vector<int> frameWidths;  // each frame's page width (its height the same)
    int sizesSent;
  } cases[] = {
      {"old size still under way", {640, 640}, 0},
      {"new size only", {8, 8}, 0},
      {"old after new", {8, 640}, 1},
      {"once for a run of old ones", {8, 640, 640, 640}, 1},
      {"again after the new size came back", {8, 640, 8, 640}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    policy->Resize(640, 640);
    policy->Resize(8, 8);
    Sent();
    int sizesSent = 0;
    uint8_t red = 0x10;
    for (int width : c.frameWidths) {
      red = static_cast<uint8_t>(red + 0x10);
      policy->OnScreencastFrame(PngOf(red, width, width),
                                {{"data", ""}, {"sessionId", 1},
                                 {"metadata", {{"deviceWidth", width}, {"deviceHeight", width}}}});
      for (Json& command : SentCommands())
        if (command.value("method", std::string()) == "Emulation.setDeviceMetricsOverride") {
          EXPECT_EQ(command["params"], resent);
          ++sizesSent;
        }
      // Only a frame of the view's size is shown.
      if (width == 8) {
        EXPECT_EQ(FirstPixel(), 0xFF000000u | red << 16);
      }
    }
    EXPECT_EQ(sizesSent, c.sizesSent);
  }
}

// At 150 % a frame's size in CSS pixels is its picture's divided by 1.5, and the picture
// may be a pixel larger than the view: such a frame is of the view's size.
TEST_F(ScaledFramePolicyTest, AFrameAPixelLargerIsOfTheViewsSize) {
  policy->Resize(640, 640);
  policy->Resize(8, 8);
  Sent();
  policy->OnScreencastFrame(PngOf(0x40, 8, 9), {{"data", ""}, {"sessionId", 1},
                                                {"metadata", {{"deviceWidth", 8 / 1.5}, {"deviceHeight", 6}}}});
  EXPECT_EQ(FirstPixel(), 0xFF400000u);
  EXPECT_EQ(Sent(), Methods{"Page.screencastFrameAck"});
  policy->OnScreencastFrame(PngOf(0x50, 960, 960), {{"data", ""}, {"sessionId", 1},
                                                    {"metadata", {{"deviceWidth", 640}, {"deviceHeight", 640}}}});
  EXPECT_EQ(FirstPixel(), 0xFF400000u);
  EXPECT_EQ(Sent(), (Methods{"Page.screencastFrameAck", "Emulation.setDeviceMetricsOverride"}));
  EXPECT_EQ(lastParams, policy->DeviceMetrics());
}

TEST_F(FramePolicyTest, AtOneToOneOnlyPicturesOfTheViewsSizeAreTaken) {
  Frame(PngOf(0x20, 9, 9));
  EXPECT_FALSE(policy->Frame().HasImage());
  EXPECT_EQ(policy->DeviceMetrics(),
            Json({{"width", 8}, {"height", 8}, {"deviceScaleFactor", 1.0}, {"mobile", false}}));
}

}  // namespace
