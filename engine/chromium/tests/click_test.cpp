// The program's click script on anchors, and dialogs that must never block it.
#include "engine_fixture.h"

namespace {

// Builds a script that fires a synthetic bubbling, cancelable 'click' Event on the anchor at that
// position in document order, counting from 0; index 3 picks the 'stopped' anchor of kPostPage.
std::string ClickScript(int index) {
  return "var d = document.getElementsByTagName('a').item(" + std::to_string(index) +
         ");var evt = document.createEvent('Event');evt.initEvent('click',true,true);d.dispatchEvent(evt);";
}

// All four anchors lead to /post/2, so any followed link shows up as the same URL; the page's own
// listeners cancel the second anchor's click and stop the fourth's propagation.
const char kPostPage[] = R"(<!DOCTYPE html><html><head><title>Post</title></head><body>
<a href="/post/2" title="next"><em>下一页</em></a>
<a href="/post/2" id="cancelled">cancelled</a>
<a href="/post/2"><span id="inner">inside</span></a>
<a href="/post/2" id="stopped">stopped</a>
<script>
document.getElementById('cancelled').addEventListener('click', e => e.preventDefault());
document.getElementById('stopped').addEventListener('click', e => e.stopPropagation());
</script>
</body></html>)";

class ClickTest : public EngineFixture {
 protected:
  // Routes are registered before the first load, and the assertion ends the test if /post/1 fails,
  // so each test starts on the Post page.
  void SetUp() override {
    EngineFixture::SetUp();
    server->Route("/post/1", kPostPage);
    server->Route("/post/2", "<!DOCTYPE html><title>Second</title><p>second page</p>");
    ASSERT_TRUE(LoadAndWait(server->Url("/post/1")));
  }
};

TEST_F(ClickTest, PlainClickEventOnAnAnchorLoadsItsPage) {
  RunText(ClickScript(0));
  EXPECT_TRUE(WaitForUrl(server->Url("/post/2")));
  EXPECT_EQ(RunText("document.title"), "Second");
}

TEST_F(ClickTest, ClickOnAnElementInsideAnAnchorFollowsIt) {
  RunText("var evt = document.createEvent('Event');evt.initEvent('click',true,true);"
          "document.getElementById('inner').dispatchEvent(evt);");
  EXPECT_TRUE(WaitForUrl(server->Url("/post/2")));
}

// The stopped anchor shows that a link is still followed when propagation stops at the anchor
// itself.
TEST_F(ClickTest, StoppedPropagationStillFollowsTheLink) {
  RunText(ClickScript(3));
  EXPECT_TRUE(WaitForUrl(server->Url("/post/2")));
}

// Cases in order: a cancelled click, a focus event on an anchor, and a click on the body, which
// lies inside no anchor.
TEST_F(ClickTest, CancelledOrNonClickEventsStayOnThePage) {
  const std::string scripts[] = {
      ClickScript(1),  // a listener of the page cancels it
      "var d = document.getElementsByTagName('a').item(0);var evt = document.createEvent('Event');"
      "evt.initEvent('focus',true,true);d.dispatchEvent(evt);",
      "var d = document.getElementsByTagName('p');var evt = document.createEvent('Event');"
      "evt.initEvent('click',true,true);document.body.dispatchEvent(evt);",
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script);
    RunText(script);
    // The predicate never holds, so this pumps for the full limit, giving any wrong navigation
    // time to happen before the checks.
    PumpUntil([] { return false; }, 700);
    EXPECT_EQ(RunText("window.location.href"), server->Url("/post/1"));
    EXPECT_EQ(RunText("document.title"), "Post");
  }
}

TEST_F(ClickTest, AlertsNeverBlockAndTheOverrideSilencesThem) {
  // Without a handler a page alert is accepted at once, and so are confirm and prompt
  // with their default answers.
  EXPECT_EQ(RunText("alert('hello'); 'after'"), "after");
  // Confirm answers false and prompt answers null without waiting for anyone.
  EXPECT_EQ(RunText("String(confirm('sure?'))"), "false");
  EXPECT_EQ(RunText("String(prompt('name?', 'x'))"), "null");
  // The program's override makes alert a no-op.
  RunText("window.alert=function(str){return;}");
  EXPECT_EQ(RunText("String(alert('quiet'))"), "undefined");
  EXPECT_EQ(RunText("window.alert.toString().indexOf('return;') > 0"), "true");
}

}  // namespace
