// What the address loaders take: web pages and the empty page, nothing else.
#include <algorithm>
#include <string>

#include "address_policy.h"
#include "engine_fixture.h"

namespace {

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
  for (const auto& [address, loadable] : cases) EXPECT_EQ(wkechromium::IsLoadableAddress(address), loadable) << address;
}

class AddressLoaderTest : public EngineFixture {};

// A refused address is not handed to Chromium: no load begins, the page stays, and
// one line says why, for each loader.
TEST_F(AddressLoaderTest, OtherSchemesAreRefusedAndSaid) {
  server->Route("/page", "<!DOCTYPE html><title>page</title>");
  const std::string page = server->Url("/page");
  ASSERT_TRUE(LoadAndWait(page));
  const std::string refused[] = {"file:///etc/passwd#/shuo/detail/1",
                                 "data:text/html,<script>document.title='planted'</script>",
                                 "javascript:document.title='planted'", "JAVASCRIPT:document.title='planted'",
                                 "blob:" + page, "chrome://version", "view-source:" + page};
  for (const std::string& address : refused) {
    for (const char* loader : {"wkeLoadURLW", "wkePostURLW", "wkeLoadW"}) {
      SCOPED_TRACE(address + " (" + loader + ")");
      ::testing::internal::CaptureStderr();
      if (std::string(loader) == "wkePostURLW")
        wke.wkePostURLW(view, Widen(address).c_str(), "a=1", 3);
      else if (std::string(loader) == "wkeLoadW")
        wke.wkeLoadW(view, Widen(address).c_str());
      else
        wke.wkeLoadURLW(view, Widen(address).c_str());
      EXPECT_FALSE(wke.wkeIsLoading(view));
      EXPECT_TRUE(wke.wkeIsLoadingCompleted(view));
      std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(loader), std::string::npos) << said;
      EXPECT_EQ(RunText("window.location.href"), page);
      EXPECT_EQ(RunText("document.title"), "page");
    }
  }
  // The loaders still take web pages and the empty page.
  ASSERT_TRUE(LoadAndWait("about:blank"));
  ASSERT_TRUE(LoadAndWait(page));
}

}  // namespace
