// Scripts, their values, and the whole-page snapshot.
#include <cstring>

#include "message_pump.h"
#include "test_support.h"
#include "wke_browser.h"

namespace {

using browser_test::BrowserTest;
using browser_test::U8;
using platform::testing::SameSequence;

// Reads a 32-bit little-endian field at any offset through `memcpy`, so unaligned offsets such as
// 2 or 22 are fine.
int32_t Read32(const ByteBuffer& bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
uint16_t Read16(const ByteBuffer& bytes, size_t offset) {
  uint16_t value;
  std::memcpy(&value, bytes.data() + offset, 2);
  return value;
}

class JsBridgeTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    host = MakeHostWindow(300, 200);
    ASSERT_TRUE(browser.Create(host, kRendererGdi));
    SendMessageW(host, WM_SIZE, 0, MAKELPARAM(300, 200));
    v = LastViewName();
  }
  void TearDown() override {
    browser.Destroy();
    BrowserTest::TearDown();
  }
  // Sets the page and its content size, loads it, and dispatches once so the load completes. It
  // then clears the call log so tests see only their own calls.
  void Show(const std::string& url, const std::string& html, int width, int height) {
    control.ScriptedSetPage(url.c_str(), html.c_str());
    control.ScriptedSetContentSize(url.c_str(), width, height);
    browser.LoadURL(url);
    WaitWithMessages(0);
    control.ScriptedClearCalls();
  }
  std::string Text(const std::string& script) { return JsValueToText(nullptr, browser.RunJS(script)); }

  HWND host = nullptr;
  WkeBrowser browser;
  std::string v;
};

TEST_F(JsBridgeTest, ValuesAsTextAndIntegers) {
  Show("http://a.test/p", U8(u8"<title>页 \u0E01</title><a href='x'>1</a><a href='/y'>2</a>"), -1, -1);
  EXPECT_EQ(Text("window.location.href"), "http://a.test/p");
  EXPECT_EQ(JsValueToInt(nullptr, browser.RunJS("document.getElementsByTagName('a').length")), 2);
  // The relative link `/y` comes back resolved against the page URL.
  EXPECT_EQ(Text("document.getElementsByTagName('a').item(1).href"), "http://a.test/y");
  // A character outside GBK becomes the default character.
  EXPECT_EQ(Text("document.title"), "页 ?");
  EXPECT_EQ(Text("no.such.thing"), "undefined");
  // An expression that fails gives the text "undefined" and the integer 0.
  EXPECT_EQ(JsValueToInt(nullptr, browser.RunJS("no.such.thing")), 0);
  JsValue wide = browser.RunJSWide(TextToWide("window.location.href"));
  EXPECT_EQ(JsValueToText(nullptr, wide), "http://a.test/p");
  control.ScriptedClearCalls();
  // An empty wide buffer reaches the engine as a null script.
  browser.RunJSWide(ByteBuffer{});
  EXPECT_TRUE(SameSequence(Calls(), {"wkeRunJSW(" + v + ",null)"}));
}

TEST_F(JsBridgeTest, CaptureWithoutAViewRunsNothing) {
  WkeBrowser unattached;
  control.ScriptedClearCalls();
  // With no web view, `CapturePage` returns an empty buffer and makes no engine call.
  EXPECT_TRUE(unattached.CapturePage().empty());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(JsBridgeTest, CaptureOfTheWholePage) {
  Show("http://a.test/long", "<p>long</p>", 800, 1200);
  control.ScriptedSetBodyOverflow(browser.GetWebView(), "auto");
  control.ScriptedSetPaintSeed(browser.GetWebView(), 9);
  ByteBuffer file = browser.CapturePage();
  // 800 × 1200 pixels at 4 bytes each is 3840000 bytes, after a 54-byte header made of the 14-byte
  // file header and the 40-byte info header.
  ASSERT_EQ(file.size(), 54u + 3840000u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Read32(file, 2), 54 + 3840000);
  EXPECT_EQ(Read32(file, 6), 0);
  EXPECT_EQ(Read32(file, 10), 54);
  EXPECT_EQ(Read32(file, 14), 40);
  EXPECT_EQ(Read32(file, 18), 800);
  // A negative height means the rows run top-down, matching the pixel offsets checked below.
  EXPECT_EQ(Read32(file, 22), -1200);
  EXPECT_EQ(Read16(file, 26), 1);
  EXPECT_EQ(Read16(file, 28), 32);
  EXPECT_EQ(Read32(file, 30), 0);
  EXPECT_EQ(Read32(file, 34), 3840000);
  EXPECT_EQ(Read32(file, 38), 3780);
  EXPECT_EQ(Read32(file, 42), 3780);
  EXPECT_EQ(Read32(file, 46), 0);
  EXPECT_EQ(Read32(file, 50), 0);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{799, 0}, std::pair{5, 600}, std::pair{799, 1199}})
    EXPECT_EQ(static_cast<uint32_t>(Read32(file, 54 + (static_cast<size_t>(y) * 800 + x) * 4)),
              ScriptedPatternPixel(x, y, 9))
        << x << "," << y;

  std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 9u);
  calls[6] = calls[6].substr(0, calls[6].find(','));  // the pixel buffer's address varies
  // Overflow is hidden first, then the content size and view size are read and the view is resized
  // to the content. After a single paint the view is resized back and overflow is set to visible.
  EXPECT_TRUE(SameSequence(calls, {"wkeRunJS(" + v + ",\"document.body.style.overflow='hidden'\")",
                                   "wkeGetContentWidth(" + v + ")", "wkeGetContentHeight(" + v + ")",
                                   "wkeGetWidth(" + v + ")", "wkeGetHeight(" + v + ")",
                                   "wkeResize(" + v + ",800,1200)", "wkePaint2(" + v,
                                   "wkeResize(" + v + ",300,200)",
                                   "wkeRunJS(" + v + ",\"document.body.style.overflow='visible'\")"}));
  EXPECT_EQ(browser.GetWidth(), 300);
  EXPECT_EQ(browser.GetHeight(), 200);
  char overflow[16] = {};
  control.ScriptedBodyOverflow(browser.GetWebView(), overflow, sizeof overflow);
  // The overflow ends as "visible" even though the test set it to "auto" before the capture.
  EXPECT_STREQ(overflow, "visible");
}

TEST_F(JsBridgeTest, CaptureOfEmptyContentIsHeaderOnly) {
  Show("http://a.test/empty", "", 0, 50);
  ByteBuffer file = browser.CapturePage();
  // Zero width means zero pixel bytes, so the file is the 54-byte header alone.
  ASSERT_EQ(file.size(), 54u);
  EXPECT_EQ(Read32(file, 2), 54);
  EXPECT_EQ(Read32(file, 34), 0);
  EXPECT_EQ(browser.GetWidth(), 300);
}

TEST_F(JsBridgeTest, CaptureTooLargeForThirtyTwoBitsIsEmptyAndRestores) {
  // 70000 × 70000 × 4 bytes is about 19.6 billion, far beyond what 32 bits can count. So no paint
  // happens and the result is empty, yet the size and overflow are still restored.
  Show("http://a.test/huge", "<p>huge</p>", 70000, 70000);
  EXPECT_TRUE(browser.CapturePage().empty());
  EXPECT_TRUE(PaintCalls().empty());
  EXPECT_EQ(browser.GetWidth(), 300);
  EXPECT_EQ(browser.GetHeight(), 200);
  char overflow[16] = {};
  control.ScriptedBodyOverflow(browser.GetWebView(), overflow, sizeof overflow);
  EXPECT_STREQ(overflow, "visible");
}

}  // namespace
