// The view's picture as the frame policy gets it from Chromium, over a connection
// whose commands the test reads: every frame is acknowledged, a JPEG frame that no
// other follows within the settling time brings one exact still, and a still that
// the page has moved on from, or that comes back for a policy that is gone, is not
// taken.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devtools_pipe.h"
#include "frame_buffer.h"
#include "frame_policy.h"
#include "image_fixtures.h"
#include "manual_deadlines.h"
#include "protocol_connection.h"
#include "view_notifier.h"
#include "view_session.h"

namespace {

using namespace wkechromium;

class FramePolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands), 0);
    pipe.Attach(commands[0], -1);
    session = std::make_shared<ViewSession>(connection, "T", "S");
    policy = FramePolicy::Make(session, deadlines, ViewNotifier::Make(reinterpret_cast<wkeWebView>(0x40), deadlines));
    policy->Resize(8, 8);
  }
  void TearDown() override {
    close(commands[0]);
    close(commands[1]);
  }

  // The commands sent since the last look, as "method" or "method format" (the last
  // id kept for a reply).
  std::vector<std::string> Sent() {
    std::vector<std::string> methods;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(commands[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) unread.append(buffer, n);
    for (size_t end; (end = unread.find('\0')) != std::string::npos; unread.erase(0, end + 1)) {
      Json command = Json::parse(unread.substr(0, end));
      std::string format = command["params"].value("format", std::string());
      methods.push_back(command.value("method", std::string()) + (format.empty() ? "" : " " + format));
      lastId = command.value("id", 0);
    }
    return methods;
  }
  void Frame(const std::string& base64) {
    policy->OnScreencastFrame({{"data", base64}, {"sessionId", 1}});
  }
  void AnswerLastWith(const std::string& base64) {
    connection.OnMessage(Json({{"id", lastId}, {"result", {{"data", base64}}}}).dump());
  }
  static std::string PngOf(uint8_t red) {
    const uint8_t rgba[4] = {red, 0, 0, 0xFF};
    return EncodeBase64(image_fixtures::Png(8, 8, rgba));
  }
  uint32_t FirstPixel() {
    uint32_t pixels[64] = {};
    policy->Frame().CopyTo(pixels, 8, 8, 0, 0, false);
    return pixels[0];
  }

  int commands[2] = {-1, -1};
  DevToolsPipe pipe;
  ProtocolConnection connection{pipe};
  ManualDeadlines deadlines;
  std::shared_ptr<ViewSession> session;
  std::shared_ptr<FramePolicy> policy;
  std::string unread;
  int lastId = 0;
};

using Methods = std::vector<std::string>;

TEST_F(FramePolicyTest, AJpegFrameThatNothingFollowsBringsOneExactStill) {
  Frame(image_fixtures::kSolidJpeg);
  EXPECT_EQ(Sent(), Methods{"Page.screencastFrameAck"});
  EXPECT_FALSE(policy->Frame().IsExact());
  EXPECT_EQ(deadlines.Waiting(), 1u);
  deadlines.RunAll();
  EXPECT_EQ(Sent(), Methods{"Page.captureScreenshot png"});
  AnswerLastWith(PngOf(0x80));
  EXPECT_TRUE(policy->Frame().IsExact());
  EXPECT_EQ(FirstPixel(), 0xFF800000u);

  // The same frame again (as a still brings one) changes nothing and asks for nothing.
  Frame(image_fixtures::kSolidJpeg);
  EXPECT_EQ(Sent(), Methods{"Page.screencastFrameAck"});
  EXPECT_EQ(deadlines.Waiting(), 0u);
  EXPECT_TRUE(policy->Frame().IsExact());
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

}  // namespace
