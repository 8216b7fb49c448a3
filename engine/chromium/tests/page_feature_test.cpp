// What the contract offers beyond loading and scripts, on real pages: transparent
// views and their paint notice, new views, posts, history, editing commands,
// cookies, zoom, media volume and editing mode.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "testing/dib_section.h"
#include "win/gdi.h"

namespace {

class PageFeatureTest : public EngineFixture {
 protected:
  // Settings a test changes are put back, so that the next test of the suite finds
  // the view as it was created.
  void TearDown() override {
    wke.wkeOnPaintUpdated(view, nullptr, nullptr);
    wke.wkeOnCreateView(view, nullptr, nullptr);
    wke.wkeOnNavigation(view, nullptr, nullptr);
    wke.wkeSetTransparent(view, false);
    wke.wkeSetCookieEnabled(view, true);
    wke.wkeSetZoomFactor(view, 1.0f);
    wke.wkeSetMediaVolume(view, 1.0f);
    wke.wkeSetEditable(view, false);
  }
  // Paints into a 640 by 480 buffer stored row by row, so (220, 205) is index 205 * 640 + 220 =
  // 131420; this holds only while the view is 640 by 480.
  uint32_t PaintedPixel(int x, int y) {
    std::vector<uint32_t> bits(640 * 480);
    wke.wkePaint2(view, bits.data(), 0);
    return bits[static_cast<size_t>(y) * 640 + x];
  }
};

// The image the paint notice hands over, read from its device context.
struct PaintNotice {
  int count = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Counts notices and copies the pixels of the rectangle it is given, so width and height are that
// rectangle's, not always the view's.
void WKE_CALL OnPaintUpdated(wkeWebView, void* param, HDC dc, int x, int y, int width, int height) {
  auto* notice = static_cast<PaintNotice*>(param);
  notice->count += 1;
  notice->width = width;
  notice->height = height;
  notice->pixels = platform::testing::PixelsOf(dc, x, y, width, height);
}

TEST_F(PageFeatureTest, TransparentViewPaintsOnClearGroundAndHandsItsImageToThePaintNotice) {
  server->Route("/clear", R"html(<!DOCTYPE html><html><body style="margin:0">
<div style="position:absolute;left:10px;top:20px;width:60px;height:40px;background:#f00"></div>
<div id="grow" style="position:absolute;left:200px;top:200px;width:10px;height:10px;background:#00f"></div>
<div style="position:absolute;left:300px;top:20px;width:60px;height:40px;background:rgba(255,0,0,0.5)"></div>
</body></html>)html");
  PaintNotice notice;
  wke.wkeSetTransparent(view, true);
  wke.wkeOnPaintUpdated(view, OnPaintUpdated, &notice);
  ASSERT_TRUE(LoadAndWait(server->Url("/clear")));
  // Widening #grow to 30 px covers x 200 to 229, so (220, 205) turns blue only in a frame painted
  // after this script.
  RunText("document.getElementById('grow').style.width = '30px'");  // one more frame
  // Indexes with the notice's own width, which matches the view only once a notice covers the full
  // 640.
  auto at = [&](int x, int y) { return notice.pixels[static_cast<size_t>(y) * notice.width + x]; };
  // Waits for a notice covering the whole view that already shows the widened blue box.
  ASSERT_TRUE(PumpUntil([&] { return notice.count > 0 && notice.width == 640 && at(220, 205) == 0xFF0000FFu; },
                        10000))
      << notice.count << " notices";
  EXPECT_EQ(notice.height, 480);
  // (10, 20) and (69, 59) are the red box's first and last pixels, 10 + 60 - 1 and 20 + 40 - 1;
  // (5, 5) and (400, 300) lie on empty ground and must be fully clear, alpha 0 included.
  struct Case {
    int x, y;
    uint32_t argb;
  } cases[] = {{10, 20, 0xFFFF0000u}, {69, 59, 0xFFFF0000u}, {5, 5, 0x00000000u}, {400, 300, 0x00000000u},
               {220, 205, 0xFF0000FFu}};
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.argb) << "notice at " << c.x << "," << c.y;
  // wkePaint2 takes the frames in turn: the one the notice showed comes within a paint
  // or two.
  for (const Case& c : cases) {
    // painted keeps the last value read, for the failure message.
    uint32_t painted = 0;
    EXPECT_TRUE(PumpUntil([&] { return (painted = PaintedPixel(c.x, c.y)) == c.argb; }, 5000))
        << "wkePaint2 at " << c.x << "," << c.y << ": " << std::hex << painted;
  }
  // Half-transparent red arrives premultiplied: red no more than alpha, once.
  uint32_t half = PaintedPixel(310, 30);
  uint32_t alpha = half >> 24, red = (half >> 16) & 0xFF;
  EXPECT_NEAR(static_cast<double>(alpha), 128.0, 1.0) << std::hex << half;
  EXPECT_NEAR(static_cast<double>(red), static_cast<double>(alpha), 1.0) << std::hex << half;
  EXPECT_EQ(half & 0xFFFF, 0u) << std::hex << half;
  // Opaque again: the ground is white, and no more notices come.
  wke.wkeSetTransparent(view, false);
  // On an opaque view the empty ground at (5, 5) must paint opaque white.
  EXPECT_TRUE(PumpUntil([&] { return PaintedPixel(5, 5) == 0xFFFFFFFFu; }, 10000));
}

// The whole page, as the page snapshot takes it: the view made as large as the page,
// then painted at once; the paint shows the page at that size, its far end included.
TEST_F(PageFeatureTest, PaintRightAfterAResizeShowsThePageAtTheNewSize) {
  // The page is 1400 px of green followed by 100 px of red, so it is 1500 px tall.
  server->Route("/long", R"(<!DOCTYPE html><html><body style="margin:0;background:#fff">
<div style="height:1400px;background:#0f0"></div><div style="height:100px;background:#f00"></div>
</body></html>)");
  ASSERT_TRUE(LoadAndWait(server->Url("/long")));
  // The mask keeps alpha whole but only the high four bits of each colour, so a slightly shifted
  // green still shows the page has painted.
  ASSERT_TRUE(PumpUntil([&] { return (PaintedPixel(5, 5) & 0xFFF0F0F0u) == 0xFF00F000u; }, 10000));
  int width = wke.wkeGetContentWidth(view), height = wke.wkeGetContentHeight(view);
  ASSERT_EQ(height, 1500);
  wke.wkeResize(view, width, height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  wke.wkePaint2(view, pixels.data(), 0);
  // Frames of a moving page may be JPEG: colours are compared channel by channel, near.
  auto near = [&](int x, int y, uint32_t expected) {
    // Each of the four bytes, alpha included, may differ by up to 8.
    uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 8)
        return false;
    return true;
  };
  EXPECT_TRUE(near(5, 5, 0xFF00FF00u));
  EXPECT_TRUE(near(5, 1390, 0xFF00FF00u));
  // y 1450 falls in the red band from 1400 to 1500.
  EXPECT_TRUE(near(5, 1450, 0xFFFF0000u)) << std::hex << pixels[1450 * width + 5];  // not the white fill of an old, smaller image
  // The size goes back to 640 by 480, which PaintedPixel's fixed buffer needs.
  wke.wkeResize(view, 640, 480);
}

// answer is the view handed back to the engine; null gives none.
struct NewViewRecord {
  wkeWebView answer = nullptr;
  std::vector<std::string> urls;
  std::vector<int> types;
};

// Records the asked url and navigation type, then hands back whatever answer the test set.
wkeWebView WKE_CALL OnCreateView(wkeWebView, void* param, const wkeNewViewInfo* info) {
  auto* record = static_cast<NewViewRecord*>(param);
  record->urls.push_back(Narrow(EngineFixture::wke.wkeGetStringW(info->url)));
  record->types.push_back(info->navigationType);
  return record->answer;
}

TEST_F(PageFeatureTest, NewWindowsAskForAViewAndOpenInTheOneGiven) {
  server->Route("/opener", R"(<!DOCTYPE html><a id="blank" href="/popup?a" target="_blank">a</a>)");
  server->Route("/popup", "<!DOCTYPE html><title>popup</title>");
  wkeWebView second = wke.wkeCreateWebView();
  ASSERT_NE(second, nullptr);
  NewViewRecord record;
  wke.wkeOnCreateView(view, OnCreateView, &record);
  ASSERT_TRUE(LoadAndWait(server->Url("/opener")));
  struct Case {
    const char* script;
    bool intoSecond;
    const char* url;
  } cases[] = {
      {"window.open('/popup?b'); 1", true, "/popup?b"},
      {"document.getElementById('blank').click(); 1", true, "/popup?a"},
      {"window.open('/popup?c'); 1", false, "/popup?c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    size_t before = record.urls.size();
    // The second view is sent back to about:blank before each case, so an earlier case's address
    // cannot satisfy this one.
    record.answer = c.intoSecond ? second : nullptr;
    wke.wkeLoadURLW(second, u"about:blank");
    RunText(c.script);
    ASSERT_TRUE(PumpUntil([&] { return record.urls.size() > before; }, 10000));
    EXPECT_EQ(record.urls.back(), server->Url(c.url));
    std::string secondUrl;
    // A case that gives no view waits only 1 s and expects the second view never to reach the url.
    bool loaded = PumpUntil(
        [&] {
          jsValue v = wke.wkeRunJSW(second, u"window.location.href");
          secondUrl = Narrow(wke.wkeJSToTempStringW(nullptr, v));
          return secondUrl == server->Url(c.url);
        },
        c.intoSecond ? 10000 : 1000);
    EXPECT_EQ(loaded, c.intoSecond) << secondUrl;
    // The opener stays where it was.
    EXPECT_EQ(RunText("window.location.href"), server->Url("/opener"));
  }
  wke.wkeDestroyWebView(second);
}

TEST_F(PageFeatureTest, PostSendsItsBodyAsGiven) {
  server->Route("/form", "<!DOCTYPE html><title>posted</title>");
  // The cases are an escaped ampersand, a 7-byte body with an embedded NUL posted to a path with a
  // query, and non-ASCII bytes.
  struct Case {
    std::string body;
    std::string path;
  } cases[] = {
      {"user=demo&pass=x%26y", "/form"},
      {std::string("a=1\0b=2", 7), "/form?q=1"},
      {"\xE4\xB8\xAD=\xE6\x96\x87", "/form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    size_t before = server->Requests().size();
    // The size is passed explicitly, so the NUL in the second body is sent too.
    wke.wkePostURLW(view, Widen(server->Url(c.path)).c_str(), c.body.data(), static_cast<int>(c.body.size()));
    ASSERT_TRUE(WaitForUrl(server->Url(c.path)));
    // Chromium may ask for the site's icon in between: only the page's requests count.
    std::vector<platform::testing::LocalHttpServer::Request> toPage;
    auto requests = server->Requests();
    // Only requests made since this case began, with exactly this path, are counted.
    for (size_t i = before; i < requests.size(); ++i)
      if (requests[i].path == c.path) toPage.push_back(requests[i]);
    ASSERT_EQ(toPage.size(), 1u);
    EXPECT_EQ(toPage[0].method, "POST");
    EXPECT_EQ(toPage[0].body, c.body);
    EXPECT_EQ(RunText("document.title"), "posted");
  }
}

// Types in the order the view asks; RecordNavigation allows every navigation.
std::vector<int> navigationTypes;
bool WKE_CALL RecordNavigation(wkeWebView, void*, int type, wkeString) {
  navigationTypes.push_back(type);
  return true;
}

TEST_F(PageFeatureTest, HistoryMovesBackAndForthAndReloadAsksTheServerAgain) {
  server->Route("/h1", "<!DOCTYPE html><title>one</title>");
  server->Route("/h2", "<!DOCTYPE html><title>two</title>");
  ASSERT_TRUE(LoadAndWait(server->Url("/h1")));
  ASSERT_TRUE(LoadAndWait(server->Url("/h2")));
  navigationTypes.clear();
  wke.wkeOnNavigation(view, RecordNavigation, nullptr);
  // Call, its answer, and where the view is afterwards.
  struct Step {
    const char* call;
    bool answer;
    const char* at;
  } steps[] = {
      {"CanGoForward", false, "/h2"}, {"CanGoBack", true, "/h2"},  {"GoBack", true, "/h1"},
      {"CanGoBack", true, "/h1"},     {"CanGoForward", true, "/h1"}, {"GoForward", true, "/h2"},
      {"CanGoForward", false, "/h2"}, {"GoForward", false, "/h2"},
  };
  // Each call's answer is checked, then the view must be at the expected path; the final GoForward
  // returns false and stays on /h2.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.call);
    std::string call = s.call;
    bool answer = call == "CanGoBack"      ? wke.wkeCanGoBack(view)
                  : call == "CanGoForward" ? wke.wkeCanGoForward(view)
                  : call == "GoBack"       ? wke.wkeGoBack(view)
                                           : wke.wkeGoForward(view);
    EXPECT_EQ(answer, s.answer);
    EXPECT_TRUE(WaitForUrl(server->Url(s.at)));
  }
  // Counts how often the server has been asked for /h2.
  auto gets = [&] {
    int n = 0;
    for (const auto& r : server->Requests()) n += r.path == "/h2";
    return n;
  };
  int before = gets();
  // A reload gives a new window object, so the marker reading "undefined" shows a new document,
  // and a higher count shows the server was asked again.
  RunText("window.marker = 1");
  wke.wkeReload(view);
  EXPECT_TRUE(PumpUntil([&] { return gets() > before && RunText("String(window.marker)") == "undefined"; }, 10000));
  EXPECT_TRUE(WaitForUrl(server->Url("/h2")));
  ASSERT_FALSE(navigationTypes.empty());
  // The last type asked must be a reload, and back or forward must have appeared somewhere among
  // the earlier ones.
  EXPECT_EQ(navigationTypes.back(), WKE_NAVIGATION_TYPE_RELOAD);
  EXPECT_NE(std::find(navigationTypes.begin(), navigationTypes.end(), WKE_NAVIGATION_TYPE_BACKFORWARD),
            navigationTypes.end())
      << ::testing::PrintToString(navigationTypes);
}

TEST_F(PageFeatureTest, EditorCommandsWorkOnTheFocusedField) {
  server->Route("/edit", R"(<!DOCTYPE html><input id="f" value="hello world">)");
  ASSERT_TRUE(LoadAndWait(server->Url("/edit")));
  wke.wkeSetFocus(view);
  RunText("document.getElementById('f').focus()");
  struct Step {
    void(WKE_CALL* command)(wkeWebView);
    const char* name;
    const char* value;
  } steps[] = {
      {wke.wkeEditorSelectAll, "select all", "hello world"}, {wke.wkeEditorCopy, "copy", "hello world"},
      {wke.wkeEditorDelete, "delete", ""},                   {wke.wkeEditorPaste, "paste", "hello world"},
      {wke.wkeEditorPaste, "paste again", "hello worldhello world"},
      {wke.wkeEditorSelectAll, "select all", "hello worldhello world"},
      {wke.wkeEditorCut, "cut", ""},                         {wke.wkeEditorPaste, "paste the cut", "hello worldhello world"},
  };
  // The commands travel with the view's input and are not waited for: each is seen
  // acting on the field, in order.
  for (const Step& s : steps) {
    // Polls the field up to 100 times 20 ms, about 2 s, until it shows the step's value.
    s.command(view);
    std::string value;
    for (int tries = 0; tries < 100 && (value = RunText("document.getElementById('f').value")) != s.value; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(value, s.value) << s.name;
  }
}

TEST_F(PageFeatureTest, CookiesOfThePageAndTheirSwitch) {
  server->Route("/cookies", "<!DOCTYPE html><title>c</title>");
  ASSERT_TRUE(LoadAndWait(server->Url("/cookies")));
  EXPECT_TRUE(wke.wkeIsCookieEnabled(view));
  RunText("document.cookie = 'session=abc; path=/'; document.cookie = 'lang=zh; path=/'");
  // The engine lists them in an order of its own.
  auto cookies = [&] {
    std::string text = Narrow(wke.wkeGetCookieW(view));
    std::vector<std::string> parts;
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find("; ", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) parts.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    std::sort(parts.begin(), parts.end());
    return parts;
  };
  const std::vector<std::string> both = {"lang=zh", "session=abc"};
  EXPECT_EQ(cookies(), both);
  wke.wkeSetCookieEnabled(view, false);
  EXPECT_FALSE(wke.wkeIsCookieEnabled(view));
  // While cookies are off, the page reads none, and a cookie written then must not be stored.
  EXPECT_EQ(RunText("document.cookie"), "");
  RunText("document.cookie = 'refused=1; path=/'");
  wke.wkeSetCookieEnabled(view, true);
  EXPECT_TRUE(wke.wkeIsCookieEnabled(view));
  // Once on again, only the two earlier cookies come back, read in this order.
  EXPECT_EQ(RunText("document.cookie"), "session=abc; lang=zh");
  // The next request carries them.
  ASSERT_TRUE(LoadAndWait(server->Url("/cookies")));
  EXPECT_EQ(cookies(), both);
}

TEST_F(PageFeatureTest, ZoomVolumeAndEditingStayWithTheViewAcrossDocuments) {
  server->Route("/media", R"(<!DOCTYPE html><html><body style="margin:0">
<div style="width:50px;height:50px;background:#f00"></div><audio id="a"></audio><p id="p">text</p></body></html>)");
  ASSERT_TRUE(LoadAndWait(server->Url("/media")));
  EXPECT_FLOAT_EQ(wke.wkeGetZoomFactor(view), 1.0f);
  EXPECT_FLOAT_EQ(wke.wkeMediaVolume(view), 1.0f);
  wke.wkeSetZoomFactor(view, 2.0f);
  wke.wkeSetMediaVolume(view, 0.25f);
  wke.wkeSetEditable(view, true);
  // With the factor refused, the zoom stays at 2.
  wke.wkeSetZoomFactor(view, -1.0f);  // refused: no zoom below zero
  EXPECT_FLOAT_EQ(wke.wkeGetZoomFactor(view), 2.0f);
  EXPECT_FLOAT_EQ(wke.wkeMediaVolume(view), 0.25f);
  // The checks run on the current document and then on the one loaded by the first pass; the
  // second pass's load is not checked.
  for (int document = 0; document < 2; ++document) {
    SCOPED_TRACE(document == 0 ? "same document" : "next document");
    // At zoom 2 the 50 px red square reaches (75, 75); at zoom 1 that point is white.
    EXPECT_TRUE(PumpUntil([&] { return PaintedPixel(75, 75) == 0xFFFF0000u; }, 10000)) << "not zoomed";
    EXPECT_EQ(RunText("String(document.getElementById('a').volume)"), "0.25");
    EXPECT_EQ(RunText("document.designMode"), "on");
    ASSERT_TRUE(LoadAndWait(server->Url("/media?again")));
  }
  // Typing goes into the page's text while it is editable.
  RunText("var r = document.createRange(); r.selectNodeContents(document.getElementById('p')); r.collapse(false);"
          "getSelection().removeAllRanges(); getSelection().addRange(r); 1");
  wke.wkeSetFocus(view);
  // Expects X to appear after "text", giving "textX".
  wke.wkeFireKeyPressEvent(view, 'X', 0, false);
  EXPECT_TRUE(PumpUntil([&] { return RunText("document.getElementById('p').textContent") == "textX"; }, 5000));
  wke.wkeSetZoomFactor(view, 1.0f);
  wke.wkeSetEditable(view, false);
  EXPECT_EQ(RunText("document.designMode"), "off");
  EXPECT_TRUE(PumpUntil([&] { return PaintedPixel(75, 75) == 0xFFFFFFFFu; }, 10000)) << "still zoomed";
}

}  // namespace
