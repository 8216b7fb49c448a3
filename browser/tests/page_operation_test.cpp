// The page operations against the engine's call log, and the binding's answers when
// the engine or one of its functions is missing.
#include <cstring>

#include "engine_binding.h"
#include "message_pump.h"
#include "test_support.h"
#include "wke_browser.h"

namespace {

using browser_test::BrowserTest;
using browser_test::U8;
using platform::testing::SameSequence;

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

class PageOperationTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    host = MakeHostWindow();
    ASSERT_TRUE(browser.Create(host, kRendererGdi));
    v = LastViewName();
    control.ScriptedClearCalls();
  }
  void TearDown() override {
    browser.Destroy();
    BrowserTest::TearDown();
  }
  // Loads url and lets the engine run the load on the next dispatch.
  void Show(const std::string& url) {
    browser.LoadURL(url);
    WaitWithMessages(0);
  }
  std::vector<std::string> Only(const std::string& name) { return browser_test::OnlyCalls(Calls(), {name}); }

  HWND host = nullptr;
  WkeBrowser browser;
  std::string v;
};

struct OperationCase {
  const char* name;
  void (*run)(WkeBrowser&);
  std::string call;  // "%v" stands for the view
};

TEST_F(PageOperationTest, ArgumentsReachTheEngine) {
  const OperationCase cases[] = {
      {"empty URL", [](WkeBrowser& b) { b.LoadURL(""); }, "wkeLoadURLW(%v,\"\")"},
      {"GBK URL", [](WkeBrowser& b) { b.LoadURL("http://a.test/中文"); }, "wkeLoadURLW(%v,\"http://a.test/\xE4\xB8\xAD\xE6\x96\x87\")"},
      {"empty wide URL", [](WkeBrowser& b) { b.LoadURLWide(ByteBuffer{}); }, "wkeLoadURLW(%v,null)"},
      {"wide URL", [](WkeBrowser& b) { b.LoadURLWide(TextToWide("http://w.test/")); }, "wkeLoadURLW(%v,\"http://w.test/\")"},
      {"post without body", [](WkeBrowser& b) { b.PostURL("http://p.test/", ByteBuffer{}); },
       "wkePostURLW(%v,\"http://p.test/\",null,0)"},
      {"post of 5 bytes", [](WkeBrowser& b) { b.PostURL("http://p.test/", Bytes("a=1&b")); },
       "wkePostURLW(%v,\"http://p.test/\",\"a=1&b\",5)"},
      {"wide post", [](WkeBrowser& b) { b.PostURLWide(TextToWide("http://p.test/"), Bytes("xy")); },
       "wkePostURLW(%v,\"http://p.test/\",\"xy\",2)"},
      {"HTML", [](WkeBrowser& b) { b.LoadHTML("<p>段</p>"); }, "wkeLoadHTMLW(%v,\"<p>\xE6\xAE\xB5</p>\")"},
      {"file", [](WkeBrowser& b) { b.LoadFile("/tmp/none.html"); }, "wkeLoadFileW(%v,\"/tmp/none.html\")"},
      {"load", [](WkeBrowser& b) { b.LoadWide(TextToWide("x")); }, "wkeLoadW(%v,\"x\")"},
      {"user agent", [](WkeBrowser& b) { b.SetUserAgent("UA/1"); }, "wkeSetUserAgentW(%v,\"UA/1\")"},
      {"stop", [](WkeBrowser& b) { b.StopLoading(); }, "wkeStopLoading(%v)"},
      {"reload", [](WkeBrowser& b) { b.Reload(); }, "wkeReload(%v)"},
      {"select all", [](WkeBrowser& b) { b.EditorSelectAll(); }, "wkeEditorSelectAll(%v)"},
      {"copy", [](WkeBrowser& b) { b.EditorCopy(); }, "wkeEditorCopy(%v)"},
      {"cut", [](WkeBrowser& b) { b.EditorCut(); }, "wkeEditorCut(%v)"},
      {"paste", [](WkeBrowser& b) { b.EditorPaste(); }, "wkeEditorPaste(%v)"},
      {"delete", [](WkeBrowser& b) { b.EditorDelete(); }, "wkeEditorDelete(%v)"},
      {"editable 7", [](WkeBrowser& b) { b.SetEditable(7); }, "wkeSetEditable(%v,1)"},
      {"cookies off", [](WkeBrowser& b) { b.SetCookieEnabled(0); }, "wkeSetCookieEnabled(%v,0)"},
      {"volume", [](WkeBrowser& b) { b.SetMediaVolume(0.25f); }, "wkeSetMediaVolume(%v,0.25)"},
      {"zoom", [](WkeBrowser& b) { b.SetZoomFactor(1.5f); }, "wkeSetZoomFactor(%v,1.5)"},
      {"empty script", [](WkeBrowser& b) { b.RunJS(""); }, "wkeRunJSW(%v,\"\")"},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    control.ScriptedClearCalls();
    c.run(browser);
    std::string expected = c.call;
    expected.replace(expected.find("%v"), 2, v);
    EXPECT_TRUE(SameSequence(Calls(), {expected}));
  }
}

TEST_F(PageOperationTest, ValuesComeBack) {
  browser.SetMediaVolume(0.25f);
  browser.SetZoomFactor(1.5f);
  EXPECT_EQ(browser.MediaVolume(), 0.25f);
  EXPECT_EQ(browser.GetZoomFactor(), 1.5f);
  SendMessageW(host, WM_SIZE, 0, MAKELPARAM(320, 240));
  EXPECT_EQ(browser.GetWidth(), 320);
  EXPECT_EQ(browser.GetHeight(), 240);
  control.ScriptedSetPage("http://a.test/big", "<p>x</p>");
  control.ScriptedSetContentSize("http://a.test/big", 800, 1200);
  Show("http://a.test/big");
  EXPECT_EQ(browser.GetContentWidth(), 800);
  EXPECT_EQ(browser.GetContentHeight(), 1200);
  EXPECT_TRUE(browser.IsCookieEnabled());
  browser.SetCookieEnabled(0);
  EXPECT_FALSE(browser.IsCookieEnabled());
}

TEST_F(PageOperationTest, LoadingStateAndHistory) {
  control.ScriptedSetPage("http://a.test/1", "<title>one</title>");
  control.ScriptedSetPage("http://a.test/2", "<title>two</title>");
  browser.LoadURL("http://a.test/1");
  EXPECT_TRUE(browser.IsLoading());
  EXPECT_FALSE(browser.IsLoadingCompleted());
  WaitWithMessages(0);
  EXPECT_FALSE(browser.IsLoading());
  EXPECT_TRUE(browser.IsLoadingSucceeded());
  EXPECT_TRUE(browser.IsLoadingCompleted());
  EXPECT_TRUE(browser.IsDocumentReady());
  EXPECT_FALSE(browser.CanGoBack());
  Show("http://a.test/2");
  EXPECT_TRUE(browser.CanGoBack());
  EXPECT_TRUE(browser.GoBack());
  WaitWithMessages(0);
  EXPECT_EQ(browser.GetTitle(), "one");
  EXPECT_TRUE(browser.CanGoForward());
  EXPECT_TRUE(browser.GoForward());
  WaitWithMessages(0);
  EXPECT_EQ(browser.GetTitle(), "two");
  EXPECT_FALSE(browser.GoForward());
  Show("http://a.test/missing");
  EXPECT_TRUE(browser.IsLoadingFailed());
  EXPECT_FALSE(browser.IsDocumentReady());
}

TEST_F(PageOperationTest, TitlesAndCookies) {
  control.ScriptedSetPage("http://a.test/abc", "<title>abc</title>");
  control.ScriptedSetPage("http://a.test/cn", U8(u8"<title>中文标题</title>"));
  control.ScriptedSetPage("http://a.test/none", "<p>no title</p>");
  Show("http://a.test/abc");
  EXPECT_EQ(browser.GetTitleWide(), (ByteBuffer{0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  EXPECT_EQ(browser.GetTitle(), "abc");
  Show("http://a.test/cn");
  EXPECT_EQ(browser.GetTitle(), "中文标题");
  Show("http://a.test/none");
  EXPECT_EQ(browser.GetTitle(), "");
  EXPECT_EQ(browser.GetTitleWide(), (ByteBuffer{0, 0}));

  EXPECT_EQ(browser.GetCookie(), "");
  EXPECT_EQ(browser.GetCookieWide(), (ByteBuffer{0, 0}));
  control.ScriptedSetCookie(U8(u8"sid=1; 名=值"));
  ByteBuffer cookie = browser.GetCookieWide();
  EXPECT_EQ(cookie.size(), 2u * 10 + 2);  // ten code units and the NUL
  EXPECT_EQ(cookie[cookie.size() - 2], 0);
  EXPECT_EQ(cookie.back(), 0);
  EXPECT_EQ(browser.GetCookie(), "sid=1; 名=值");
}

// Bindings made by hand for the engine-less cases below.
uint32_t WKE_CALL AnswerHighByteOnly(wkeWebView) { return 0x100; }
uint32_t WKE_CALL AnswerOddTrue(wkeWebView) { return 0x201; }

class BindingTest : public BrowserTest {
 protected:
  void TearDown() override {
    BindEngineModule(LoadLibraryA("wke.dll"));
    BrowserTest::TearDown();
  }
};

TEST_F(BindingTest, BooleanAnswersCountByTheirLowByte) {
  BindEngine([](const char* name) -> FARPROC {
    if (std::strcmp(name, "wkeIsLoading") == 0) return reinterpret_cast<FARPROC>(&AnswerHighByteOnly);
    if (std::strcmp(name, "wkeCanGoBack") == 0) return reinterpret_cast<FARPROC>(&AnswerOddTrue);
    return nullptr;
  });
  WkeBrowser browser;
  EXPECT_FALSE(browser.IsLoading());
  EXPECT_TRUE(browser.CanGoBack());
}

TEST_F(BindingTest, MissingEngineAnswersEmpty) {
  BindEngineModule(nullptr);
  HWND host = MakeHostWindow();
  WkeBrowser browser;
  EXPECT_FALSE(browser.Create(host, kRendererGdi));
  browser.LoadURL("http://a.test/");
  EXPECT_EQ(browser.RunJS("window.location.href"), 0);
  EXPECT_EQ(JsValueToText(nullptr, 1), "");
  EXPECT_EQ(JsValueToInt(nullptr, 1), 0);
  EXPECT_EQ(browser.GetTitle(), "");
  EXPECT_EQ(browser.GetTitleWide(), (ByteBuffer{0, 0}));
  EXPECT_FALSE(browser.IsLoading());
  EXPECT_EQ(browser.GetContentWidth(), 0);
  EXPECT_EQ(browser.GetZoomFactor(), 0.0f);
  wkeRect caret = Engine().wkeGetCaretRect(nullptr);
  EXPECT_EQ(caret.x | caret.y | caret.w | caret.h, 0);
  EXPECT_TRUE(browser.CapturePage().empty());
  browser.Destroy();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(BindingTest, OneMissingFunctionAnswersEmptyAndTheRestWork) {
  HMODULE module = LoadLibraryA("wke.dll");
  BindEngine([module](const char* name) -> FARPROC {
    return std::strcmp(name, "wkeGetTitleW") == 0 ? nullptr : GetProcAddress(module, name);
  });
  control.ScriptedSetPage("http://a.test/t", "<title>t</title>");
  HWND host = MakeHostWindow();
  WkeBrowser browser;
  ASSERT_TRUE(browser.Create(host, kRendererGdi));
  browser.LoadURL("http://a.test/t");
  WaitWithMessages(0);
  EXPECT_EQ(browser.GetTitle(), "");
  EXPECT_EQ(JsValueToText(nullptr, browser.RunJS("document.title")), "t");
  browser.Destroy();
}

}  // namespace
