// No page saves a file: downloads are refused for the whole browser.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine_fixture.h"

namespace {

// The engine of this suite keeps its profile (Chromium's home and working folder, where
// a download would land) in a folder of the test's own.
class DownloadTest : public EngineFixture {
 public:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/promo-download-test-XXXXXX";
    if (mkdtemp(pattern)) folder = pattern;
    chmod(folder.c_str(), 0711);
    const char* old = getenv("XDG_RUNTIME_DIR");
    previous = old ? old : "";
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    // The full browser, as users' Edge and Chrome are: it saves downloads unless told not to.
    const char* chromium = getenv("PROMO_CHROMIUM");
    previousChromium = chromium ? chromium : "";
    if (access(wkechromium_full, X_OK) == 0) setenv("PROMO_CHROMIUM", wkechromium_full, 1);
    EngineFixture::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    EngineFixture::TearDownTestSuite();
    previous.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    previousChromium.empty() ? unsetenv("PROMO_CHROMIUM") : setenv("PROMO_CHROMIUM", previousChromium.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

 protected:
  // Files under the folder whose name holds `part`.
  static std::string FoundFile(const std::string& part) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->path().filename().string().find(part) != std::string::npos) return it->path().string();
    return {};
  }
  static constexpr const char* wkechromium_full = "/usr/bin/chromium";
  static std::string folder;
  static std::string previous;
  static std::string previousChromium;
};

std::string DownloadTest::folder;
std::string DownloadTest::previous;
std::string DownloadTest::previousChromium;

TEST_F(DownloadTest, APageCannotSaveAFile) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: only as root is Chromium's home inside its profile (CI runs as root)";
  server->Route("/saved-by-page.bin", "DOWNLOAD-BODY", "application/octet-stream");
  server->Route("/offer", "<!DOCTYPE html><a id=\"a\" href=\"/saved-by-page.bin\" download>file</a>"
                          "<a id=\"b\" href=\"/saved-by-page.bin\">file</a>");
  ASSERT_TRUE(LoadAndWait(server->Url("/offer")));
  auto asked = [&] {
    int n = 0;
    for (const auto& request : server->Requests()) n += request.path == "/saved-by-page.bin";
    return n;
  };
  for (const char* anchor : {"a", "b"}) {
    SCOPED_TRACE(anchor);
    int before = asked();
    RunText(std::string("document.getElementById('") + anchor + "').click(), 'clicked'");
    ASSERT_TRUE(PumpUntil([&] { return asked() > before; }, 15000)) << "the page's link was never followed";
    // A download would be in the profile soon after its answer came: give it a few seconds.
    bool saved = PumpUntil([&] { return !FoundFile("saved-by-page").empty(); }, 4000);
    EXPECT_FALSE(saved) << FoundFile("saved-by-page");
  }
}

}  // namespace
