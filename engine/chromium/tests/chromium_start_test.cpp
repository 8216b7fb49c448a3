// How the engine starts Chromium, with a stand-in for Chromium that records its
// arguments: the sandbox is never switched off behind the operator's back, and a
// Chromium that ends at once is explained in its own words, in one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine_module.h"
#include "said_while.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}


// A stand-in Chromium in a folder of its own (TMPDIR for the test): it notes each
// start with its arguments, says something on its standard error and ends at once.
class FakeChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() == 0 && !getpwnam("citypromo-chromium") && !getenv("PROMO_CHROMIUM_USER"))
      GTEST_SKIP() << "skipped: as root Chromium runs as the account citypromo-chromium, which does not exist "
                      "(scripts/install-deps.sh makes it)";
    char pattern[] = "/tmp/promo-start-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    chmod(folder.c_str(), 0711);
    starts = folder + "/starts.txt";
    int fd = open(starts.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    fchmod(fd, 0666);
    close(fd);
    const std::string script = folder + "/fake-chromium";
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n"
          << "echo \"start $*\" >> '" << starts << "'\n"
          << "echo 'fake-chromium: cannot go on here, reason 42' >&2\n"
          << "echo '  (the real cause)' >&2\n"
          << "exit 3\n";
    }
    chmod(script.c_str(), 0755);
    setenv("PROMO_CHROMIUM", script.c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    unsetenv("PROMO_CHROMIUM_NO_SANDBOX");
    unsetenv("PROMO_CHROMIUM_ARGS");
  }
  void TearDown() override {
    unsetenv("PROMO_CHROMIUM");
    unsetenv("PROMO_CHROMIUM_NO_SANDBOX");
    unsetenv("PROMO_CHROMIUM_ARGS");
    unsetenv("TMPDIR");
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }
  // Starts the engine (which cannot come up) and answers what it said.
  std::string Start() {
    EngineModule wke;
    std::string missing;
    EXPECT_TRUE(wke.Load(missing)) << missing;
    if (!wke.library) return {};
    std::string said = SaidWhile([&] {
      wke.wkeInitialize();
      EXPECT_EQ(wke.wkeCreateWebView(), nullptr);
    });
    wke.Unload();
    return said;
  }
  std::string folder, starts;
};

TEST_F(FakeChromium, AnEarlyEndIsSaidInChromiumsOwnWordsAndTheSandboxStaysOn) {
  std::string said = Start();
  std::string started = ReadFile(starts);
  EXPECT_EQ(Count(started, "start "), 1) << "Chromium was started again:\n" << started;
  EXPECT_EQ(started.find("--no-sandbox"), std::string::npos) << started;
  EXPECT_EQ(Count(said, "\n"), 1) << said;
  EXPECT_NE(said.find("exit code 3"), std::string::npos) << said;
  EXPECT_NE(said.find("fake-chromium: cannot go on here, reason 42 | (the real cause)"), std::string::npos) << said;
  EXPECT_EQ(said.find("sandbox"), std::string::npos) << said;
}

TEST_F(FakeChromium, SwitchesThatTakeTheSandboxAwayAreDroppedFromTheOperatorsArguments) {
  setenv("PROMO_CHROMIUM_ARGS", "--no-sandbox --disable-setuid-sandbox --lang=de", 1);
  Start();
  std::string started = ReadFile(starts);
  EXPECT_EQ(Count(started, "start "), 1) << started;
  EXPECT_EQ(started.find("sandbox"), std::string::npos) << started;
  EXPECT_NE(started.find("--lang=de"), std::string::npos) << started;
}

TEST_F(FakeChromium, TheSandboxGoesOnlyWhenTheOperatorsSettingSaysSoAndThatIsSaid) {
  setenv("PROMO_CHROMIUM_NO_SANDBOX", "1", 1);
  std::string said = Start();
  std::string started = ReadFile(starts);
  EXPECT_EQ(Count(started, "start "), 1) << started;
  EXPECT_EQ(Count(started, "--no-sandbox"), 1) << started;
  EXPECT_EQ(Count(said, "PROMO_CHROMIUM_NO_SANDBOX=1: Chromium runs without its sandbox\n"), 1) << said;
}

}  // namespace
