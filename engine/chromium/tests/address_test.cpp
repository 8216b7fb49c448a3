// What the address loaders take: web pages and the empty page, nothing else.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "address_policy.h"
#include "engine_fixture.h"

namespace {

// http, https and exactly about:blank are accepted in any letter case, and leading spaces are
// allowed. A tab or newline anywhere, any other scheme, a fragment on about:blank, and text
// without a scheme are refused.
TEST(AddressPolicy, OnlyWebPagesAndTheEmptyPageAreLoadable) {
  const std::pair<const char*, bool> cases[] = {
      {"http://sx.test/shuo/detail/1", true},
      {"https://sx.test/", true},
      {"HTTP://SX.TEST/", true},
      {"HtTpS://sx.test/", true},
      {"  http://sx.test/", true},
      {"about:blank", true},
      {"ABOUT:BLANK", true},
      {"file:///etc/passwd#/shuo/detail/1", false},
      {"FILE:///etc/passwd", false},
      {"data:text/html,<script>alert(1)</script><!--/shuo/detail/-->", false},
      {"javascript:/*/shuo/detail/*/alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"java\tscript:alert(1)", false},
      {"\njavascript:alert(1)", false},
      {"http://sx.test/\nx", false},
      {"blob:http://sx.test/0b1c", false},
      {"filesystem:http://sx.test/temporary/x", false},
      {"chrome://settings", false},
      {"chrome-extension://abc/x.html", false},
      {"view-source:http://sx.test/", false},
      {"about:version", false},
      {"about:blank#x", false},
      {"ftp://sx.test/", false},
      {"ws://sx.test/", false},
      {"/shuo/detail/1", false},
      {"sx.test/shuo/detail/1", false},
      {"", false},
  };
  // The address is streamed into the failure message, so a failing case names itself.
  for (const auto& [address, loadable] : cases) EXPECT_EQ(wkechromium::IsLoadableAddress(address), loadable) << address;
}

// wkeLoadW's text: an address when it has a scheme (and only one the loaders take), a
// readable file's address when it names one, HTML (a document of its own) otherwise.
TEST(AddressPolicy, ALoadTextIsAnAddressAFileOrHtml) {
  // mkstemp fills in the XXXXXX and creates the file, so path names a readable file for the
  // TheFile case; it is unlinked at the end.
  char path[] = "/tmp/promo-load-text-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  close(file);
  // Itself means loaded as given, Nothing means refused, TheFile means the file's address, and
  // Html means the text passed through HtmlAddress.
  enum class Loads { Itself, Nothing, TheFile, Html };
  const std::pair<std::string, Loads> cases[] = {
      {"http://sx.test/shuo/", Loads::Itself},
      {"about:blank", Loads::Itself},
      {"javascript:alert(1)", Loads::Nothing},
      {"file:///etc/passwd", Loads::Nothing},
      {path, Loads::TheFile},
      {std::string(path) + ".gone", Loads::Html},
      {"C:\\page.html", Loads::Html},  // a drive, not a scheme
      {std::string(path) + "<b>", Loads::Html},
      {"<p>hi</p>", Loads::Html},
      {"", Loads::Html},
  };
  for (const auto& [text, loads] : cases) {
    SCOPED_TRACE(text);
    std::optional<std::string> address = wkechromium::AddressOfLoadText(text);
    switch (loads) {
      case Loads::Itself: EXPECT_EQ(address, text); break;
      case Loads::Nothing: EXPECT_EQ(address, std::nullopt); break;
      case Loads::TheFile: EXPECT_EQ(address, "file://" + text); break;
      case Loads::Html: EXPECT_EQ(address, wkechromium::HtmlAddress(text)); break;
    }
  }
  // HtmlAddress puts the text, base64-encoded, into a UTF-8 HTML data address.
  EXPECT_EQ(wkechromium::HtmlAddress("<p>hi</p>"), "data:text/html;charset=utf-8;base64,PHA+aGk8L3A+");
  unlink(path);
}

class AddressLoaderTest : public EngineFixture {};

// A refused address is not handed to Chromium: no load begins, the page stays, and
// one line says why, for each loader.
TEST_F(AddressLoaderTest, OtherSchemesAreRefusedAndSaid) {
  server->Route("/page", "<!DOCTYPE html><title>page</title>");
  const std::string page = server->Url("/page");
  // A page of known address and title is loaded first, so each refused load can be seen to leave
  // both unchanged.
  ASSERT_TRUE(LoadAndWait(page));
  const std::string refused[] = {"file:///etc/passwd#/shuo/detail/1",
                                 "data:text/html,<script>document.title='planted'</script>",
                                 "javascript:document.title='planted'", "JAVASCRIPT:document.title='planted'",
                                 "blob:" + page, "chrome://version", "view-source:" + page};
  for (const std::string& address : refused) {
    // Each refused address goes through all three loaders; the post carries a 3-byte body.
    for (const char* loader : {"wkeLoadURLW", "wkePostURLW", "wkeLoadW"}) {
      SCOPED_TRACE(address + " (" + loader + ")");
      ::testing::internal::CaptureStderr();
      if (std::string(loader) == "wkePostURLW")
        wke.wkePostURLW(view, Widen(address).c_str(), "a=1", 3);
      else if (std::string(loader) == "wkeLoadW")
        wke.wkeLoadW(view, Widen(address).c_str());
      else
        wke.wkeLoadURLW(view, Widen(address).c_str());
      // Right after a refused call the view is not loading and reports completion, so no load was
      // begun.
      EXPECT_FALSE(wke.wkeIsLoading(view));
      EXPECT_TRUE(wke.wkeIsLoadingCompleted(view));
      std::string said = ::testing::internal::GetCapturedStderr();
      // Exactly one line on stderr, and it names the loader that refused.
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(loader), std::string::npos) << said;
      // The page's own script still sees the first page, so nothing replaced it.
      EXPECT_EQ(RunText("window.location.href"), page);
      EXPECT_EQ(RunText("document.title"), "page");
    }
  }
  // The loaders still take web pages and the empty page.
  ASSERT_TRUE(LoadAndWait("about:blank"));
  // Reloading the page after about:blank shows that the refusals left the http loader working.
  ASSERT_TRUE(LoadAndWait(page));
}

}  // namespace
