// A new size of the view as the resize policy hands it to Chromium: the page's
// metrics, the screencast started anew and stills now and later; the first paint after
// it takes the page's own picture of the new layout once two pictures in a row agree,
// and falls back to the screencast when the page does not say it is laid out. Nothing
// is sent or waited for when the size did not change or the page is gone.
#include <atomic>
#include <thread>

#include "frame_policy_fixture.h"
#include "resize_policy.h"

namespace {

using namespace frame_policy_fixture;

class ResizePolicyTest : public FramePolicyTest {
 protected:
  void SetUp() override {
    FramePolicyTest::SetUp();
    policy->TakeResizePending();
    resizes = std::make_unique<ResizePolicy>(session, policy);
  }

  // The first paint's wait, with the page answered as Chromium would on a thread of its
  // own: the layout check with `scrolled` (its value), each picture with the next of
  // `pictures` (the last again once they run out). Answers what was sent meanwhile.
  std::vector<std::string> AwaitAnswered(const Json& scrolled, const std::vector<std::string>& pictures) {
    std::vector<std::string> seen;
    std::atomic<bool> done{false};
    std::thread page([&] {
      size_t taken = 0;
      while (!done.load()) {
        for (const Json& command : SentCommands(20)) {
          const std::string method = command.value("method", std::string());
          seen.push_back(method);
          Json result = Json::object();
          if (method == "Runtime.evaluate") {
            result = {{"result", {{"type", "object"}, {"value", scrolled}}}};
          } else if (method == "Page.captureScreenshot" && !pictures.empty()) {
            result = {{"data", pictures[std::min(taken++, pictures.size() - 1)]}};
            lastParams = command["params"];
          }
          connection.OnMessage(Json({{"id", command.value("id", 0)}, {"result", result}}).dump());
        }
      }
    });
    resizes->AwaitNewPicture(false);
    done.store(true);
    page.join();
    return seen;
  }

  std::unique_ptr<ResizePolicy> resizes;
};

TEST_F(ResizePolicyTest, ANewSizeGoesToThePageWithTheScreencastAnewAndStillsNowAndLater) {
  resizes->Resize(16, 8);
  EXPECT_EQ(Sent(), (Methods{"Emulation.setDeviceMetricsOverride", "Page.stopScreencast", "Page.startScreencast jpeg",
                             "Page.captureScreenshot png"}));
  EXPECT_EQ(deadlines.Waiting(), 3u);
  deadlines.RunAll();
  // No frame of the new size came by the second still: the page is given its size again.
  EXPECT_EQ(Sent(), (Methods{"Page.captureScreenshot png", "Emulation.setDeviceMetricsOverride",
                             "Page.captureScreenshot png"}));
  // The size it has already: nothing is sent, and the next paint waits for nothing.
  resizes->Resize(16, 8);
  EXPECT_EQ(Sent(), Methods{});
  EXPECT_EQ(deadlines.Waiting(), 0u);
}

TEST_F(ResizePolicyTest, ASizeThatAFrameHasShownIsNotGivenAgain) {
  resizes->Resize(16, 8);
  Sent();
  policy->OnScreencastFrame(PngOf(0x30, 16, 8), {{"data", ""}, {"sessionId", 1},
                                                 {"metadata", {{"deviceWidth", 16}, {"deviceHeight", 8}}}});
  deadlines.RunAll();
  EXPECT_EQ(Sent(), (Methods{"Page.screencastFrameAck", "Page.captureScreenshot png", "Page.captureScreenshot png"}));
}

TEST_F(ResizePolicyTest, TheFirstPaintAfterANewSizeTakesThePagesPictureOnceTwoInARowAgree) {
  const std::string a = PngOf(0x10), b = PngOf(0x20), c = PngOf(0x30), d = PngOf(0x40), e = PngOf(0x50);
  struct Case {
    const char* what;
    std::vector<std::string> pictures;
    size_t taken;
    uint32_t shown;
  } cases[] = {
      {"the first two agree", {a, a}, 2, 0xFF100000u},
      {"the compositor's old frame first", {a, b, b}, 3, 0xFF200000u},
      {"none agree: the last of the bound", {a, b, c, d, e}, ResizePolicy::kLaidOutPictures, 0xFF400000u},
  };
  int side = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resizes->Resize(8, ++side);
    resizes->Resize(8, 8);
    Sent();
    std::vector<std::string> seen = AwaitAnswered(Json::array({3, 40}), c.pictures);
    std::vector<std::string> expected{"Runtime.evaluate"};
    expected.resize(1 + c.taken, "Page.captureScreenshot");
    EXPECT_EQ(seen, expected);
    // The view's area where the page is scrolled to, one to one.
    EXPECT_EQ(lastParams.at("clip"), Json({{"x", 3}, {"y", 40}, {"width", 8.0}, {"height", 8.0}, {"scale", 1}}));
    EXPECT_TRUE(policy->Frame().IsExact());
    EXPECT_EQ(FirstPixel(), c.shown);
    // Taken once: the next paint waits for nothing.
    EXPECT_EQ(AwaitAnswered(Json::array({3, 40}), c.pictures), std::vector<std::string>{});
  }
}

TEST_F(ResizePolicyTest, APageThatDoesNotSayItIsLaidOutLeavesThePaintToTheScreencast) {
  resizes->Resize(8, 9);
  resizes->Resize(8, 8);
  Sent();
  Frame(PngOf(0x60));
  Sent();
  for (const Json& answer : {Json(nullptr), Json::array({3})}) {
    SCOPED_TRACE(answer.dump());
    resizes->Resize(8, 9);
    resizes->Resize(8, 8);
    Sent();
    EXPECT_EQ(AwaitAnswered(answer, {PngOf(0x70)}), std::vector<std::string>{"Runtime.evaluate"});
    EXPECT_EQ(FirstPixel(), 0xFF600000u);
  }
}

TEST_F(ResizePolicyTest, APageThatIsGoneIsNotWaitedForAndTheNewSizeCountsAsTaken) {
  resizes->Resize(8, 9);
  Sent();
  resizes->AwaitNewPicture(true);
  EXPECT_EQ(AwaitAnswered(Json::array({0, 0}), {PngOf(0x10)}), std::vector<std::string>{});
  EXPECT_FALSE(policy->Frame().HasImage());
}

}  // namespace
