// The scripts the promotion engine runs, on real pages served from loopback.
#include "engine_fixture.h"

namespace {

const char kListingPage[] = R"(<!DOCTYPE html><html><head><title>Listing</title></head><body>
<a href="/shuo/detail/1" title="first">one</a>
<a href="/shuo/detail/2" title="second">two</a>
<a href="detail/3" title="third">three</a>
<a href="https://elsewhere.invalid/x" title="far">four</a>
<a href="/p2/" title="next"><em>下一页</em></a>
<a href="#top" title="顶">顶</a>
</body></html>)";

class ScriptTest : public EngineFixture {};

TEST_F(ScriptTest, PromotionScriptsReadTheListingPage) {
  server->Route("/listing/", kListingPage);
  std::string url = server->Url("/listing/");
  ASSERT_TRUE(LoadAndWait(url));
  EXPECT_EQ(RunText("window.location.href"), url);
  EXPECT_EQ(RunInt("document.getElementsByTagName('a').length"), 6);
  struct Case {
    int index;
    const char* href;
    const char* title;
  } cases[] = {
      {0, "/shuo/detail/1", "first"},
      {2, "/listing/detail/3", "third"},
      {3, nullptr, "far"},
      {4, "/p2/", "next"},
      {5, "/listing/#top", "顶"},
  };
  for (const auto& c : cases) {
    std::string item = "document.getElementsByTagName('a').item(" + std::to_string(c.index) + ")";
    SCOPED_TRACE(item);
    std::string expected = c.href ? server->Url(c.href) : "https://elsewhere.invalid/x";
    EXPECT_EQ(RunText(item + ".href"), expected);
    EXPECT_EQ(RunText(item + ".title"), c.title);
  }
  EXPECT_EQ(RunText("document.getElementsByTagName('a').item(4).outerHTML"),
            "<a href=\"/p2/\" title=\"next\"><em>下一页</em></a>");
  std::string html = RunText("document.getElementsByTagName('html')[0].outerHTML");
  EXPECT_EQ(html.rfind("<html><head><title>Listing</title></head>", 0), 0u) << html;
  EXPECT_NE(html.find("<em>下一页</em>"), std::string::npos);
}

TEST_F(ScriptTest, ValuesGiveTheLanguagesTextAndInteger) {
  ASSERT_TRUE(LoadAndWait("about:blank"));
  struct Case {
    const char* script;
    const char* text;
    int integer;
  } cases[] = {
      {"1+2", "3", 3},
      {"0.1+0.2", "0.30000000000000004", 0},
      {"-7.9", "-7.9", -7},
      {"'42'", "42", 42},
      {"2147483648", "2147483648", -2147483648},
      {"1e21", "1e+21", -559939584},
      {"null", "null", 0},
      {"undefined", "undefined", 0},
      {"true", "true", 1},
      {"[1,2]", "1,2", 0},
      {"({})", "[object Object]", 0},
      {"'\u4e2d\u6587'", "中文", 0},
      {"'\\u{1F600}' + '\\u00e9'", "\xF0\x9F\x98\x80\xC3\xA9", 0},
      {"'a\\uD800b'", "a\xEF\xBF\xBD" "b", 0},
      {"var q = 5;", "undefined", 0},
      {"throw new Error('boom')", "undefined", 0},
      {"this is not a script", "undefined", 0},
      {"", "undefined", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    jsValue v = wke.wkeRunJSW(view, Widen(c.script).c_str());
    EXPECT_EQ(Narrow(wke.wkeJSToTempStringW(nullptr, v)), c.text);
    EXPECT_EQ(wke.wkeJSToInt(nullptr, v), c.integer);
  }
}

TEST_F(ScriptTest, StatementsKeepTheirGlobalsAndValuesStayReadable) {
  ASSERT_TRUE(LoadAndWait("about:blank"));
  jsValue first = wke.wkeRunJSW(view, u"var d = 40; d + 1");
  jsValue second = wke.wkeRunJSW(view, u"d + 2");
  EXPECT_EQ(wke.wkeJSToInt(nullptr, second), 42);
  EXPECT_EQ(wke.wkeJSToInt(nullptr, first), 41);  // an earlier value is still there
  EXPECT_EQ(Narrow(wke.wkeJSToTempStringW(nullptr, first)), "41");
  jsValue eight = wke.wkeRunJS(view, "6 + 2");
  EXPECT_EQ(wke.wkeJSToInt(wke.wkeGlobalExec(view), eight), 8);
  // A value the engine never gave reads as empty and 0.
  EXPECT_EQ(Narrow(wke.wkeJSToTempStringW(nullptr, 12345)), "");
  EXPECT_EQ(wke.wkeJSToInt(nullptr, 0), 0);
}

TEST_F(ScriptTest, AnUnknownViewAnswersEmpty) {
  auto stale = reinterpret_cast<wkeWebView>(0x7777);
  EXPECT_EQ(wke.wkeRunJSW(stale, u"1+1"), 0);
  EXPECT_EQ(Narrow(wke.wkeGetTitleW(stale)), "");
  EXPECT_FALSE(wke.wkeIsLoading(stale));
  EXPECT_FALSE(wke.wkeIsDirty(stale));
  EXPECT_EQ(wke.wkeGetWidth(stale), 0);
}

}  // namespace
