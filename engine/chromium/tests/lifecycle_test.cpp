// Chromium never outlives the program, and its death never hangs a call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chromium_executable.h"
#include "engine_module.h"
#include "launch_options.h"
#include "process_watch.h"
#include "testing/local_http_server.h"

namespace {

using process_watch::ChromiumChildOf;
using process_watch::Describe;
using process_watch::Living;

template <typename Predicate>
bool WaitUntil(Predicate done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(LifecycleTest, KilledChromiumMakesCallsAnswerEmptyAndLeavesNothingBehind) {
  EngineModule wke;
  std::string missing;
  ASSERT_TRUE(wke.Load(missing)) << missing;
  wke.wkeInitialize();
  wkeWebView view = wke.wkeCreateWebView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(wke.wkeJSToInt(nullptr, wke.wkeRunJSW(view, u"6*7")), 42);
  pid_t chromium = ChromiumChildOf(getpid());
  ASSERT_GT(chromium, 0);
  ASSERT_EQ(kill(chromium, SIGKILL), 0);

  auto start = std::chrono::steady_clock::now();
  // Within the bound every call answers 0, false or empty.
  EXPECT_TRUE(WaitUntil([&] { return wke.wkeRunJSW(view, u"1") == 0; }, 5000));
  EXPECT_EQ(Narrow(wke.wkeGetTitleW(view)), "");
  EXPECT_EQ(Narrow(wke.wkeGetCookieW(view)), "");
  EXPECT_EQ(wke.wkeGetContentWidth(view), 0);
  EXPECT_FALSE(wke.wkeFireMouseEvent(view, 0x201, 1, 1, 1));
  EXPECT_FALSE(wke.wkeFireKeyDownEvent(view, 'A', 0, false));
  EXPECT_FALSE(wke.wkeCanGoBack(view));
  wke.wkeLoadURLW(view, u"about:blank");
  EXPECT_EQ(wke.wkeCreateWebView(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

  wke.wkeDestroyWebView(view);
  wke.Unload();
  EXPECT_EQ(dlopen(WKE_CHROMIUM_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "module still loaded";
  EXPECT_TRUE(WaitUntil([&] { return Living(getpid(), chromium).empty(); }, 10000))
      << Describe(Living(getpid(), chromium));
}

// Renderer processes of Chromium's group (killed as an out-of-memory kill would).
std::vector<pid_t> Renderers(pid_t chromium) {
  std::vector<pid_t> found;
  for (const auto& p : process_watch::Processes()) {
    if (p.group != chromium || p.state == 'Z') continue;
    std::ifstream in("/proc/" + std::to_string(p.pid) + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find("--type=renderer") != std::string::npos) found.push_back(p.pid);
  }
  return found;
}

// A page whose picture only an exact still shows: a checkerboard of one-pixel red and
// blue squares, which the screencast's JPEG frames (colour sampled per 2x2 block) blur.
constexpr int kCheckerSide = 16;
const char kCheckerPage[] = R"(<!DOCTYPE html><title>page</title><body style="margin:0">
<canvas id="c" width="16" height="16" style="display:block"></canvas><script>
const c = document.getElementById("c").getContext("2d"), img = c.createImageData(16, 16);
for (let i = 0; i < 256; ++i) {
  const red = ((i >> 4) + i) % 2 == 0;
  img.data.set(red ? [200, 40, 40, 255] : [40, 40, 200, 255], i * 4);
}
c.putImageData(img, 0, 0);
</script>)";

bool ShowsTheChecker(EngineModule& wke, wkeWebView view) {
  const int w = wke.wkeGetWidth(view), h = wke.wkeGetHeight(view);
  if (w < kCheckerSide || h < kCheckerSide) return false;
  std::vector<uint8_t> bits(static_cast<size_t>(w) * h * 4);
  wke.wkePaint2(view, bits.data(), 0);
  for (int y = 0; y < kCheckerSide; ++y)
    for (int x = 0; x < kCheckerSide; ++x) {
      const uint8_t* p = &bits[(static_cast<size_t>(y) * w + x) * 4];  // b, g, r, a
      const bool red = (x + y) % 2 == 0;
      if (p[0] != (red ? 40 : 200) || p[1] != 40 || p[2] != (red ? 200 : 40)) return false;
    }
  return true;
}

TEST(LifecycleTest, CrashedRendererIsNoticedAtOnceAndTheNextLoadBringsThePageBack) {
  EngineModule wke;
  std::string missing;
  ASSERT_TRUE(wke.Load(missing)) << missing;
  platform::testing::LocalHttpServer server;
  server.Route("/page", kCheckerPage);
  wke.wkeInitialize();
  wkeWebView view = wke.wkeCreateWebView();
  ASSERT_NE(view, nullptr);
  std::u16string url = Widen(server.Url("/page"));
  wke.wkeLoadURLW(view, url.c_str());
  ASSERT_TRUE(WaitUntil([&] { return wke.wkeIsLoadingCompleted(view); }, 15000));
  ASSERT_EQ(wke.wkeJSToInt(nullptr, wke.wkeRunJSW(view, u"6*7")), 42);
  // The renderer is killed once the still the load asked for is back: killed while
  // that still of the new document is being taken, it now and then takes Chromium's
  // browser process along (ended by SIGSEGV, on a loaded machine), which is
  // Chromium's fault, not what this test is about.
  ASSERT_TRUE(WaitUntil([&] { return ShowsTheChecker(wke, view); }, 15000)) << "no exact still of the page";
  pid_t chromium = ChromiumChildOf(getpid());
  ASSERT_GT(chromium, 0);
  std::vector<pid_t> renderers = Renderers(chromium);
  ASSERT_FALSE(renderers.empty());
  for (pid_t r : renderers) kill(r, SIGKILL);

  // Noticed from Chromium's own report: every call answers empty without waiting out
  // its bound, and the load state says the page failed.
  // (Bounds far below the 20 s a call would wait out, loose enough for a loaded machine.)
  ASSERT_TRUE(WaitUntil([&] { return wke.wkeRunJSW(view, u"1") == 0; }, 15000));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wke.wkeRunJSW(view, u"6*7"), 0);
  EXPECT_EQ(Narrow(wke.wkeGetTitleW(view)), "");
  EXPECT_FALSE(wke.wkeCanGoBack(view));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // The next load brings the page back, in a new renderer.
  wke.wkeLoadURLW(view, url.c_str());
  EXPECT_TRUE(WaitUntil([&] { return wke.wkeIsLoadingSucceeded(view); }, 15000));
  EXPECT_EQ(wke.wkeJSToInt(nullptr, wke.wkeRunJSW(view, u"6*7")), 42);
  EXPECT_EQ(Narrow(wke.wkeGetTitleW(view)), "page");
  wke.wkeDestroyWebView(view);
  wke.Unload();
}

TEST(LifecycleTest, UnloadedModuleTakesItsChromiumAlong) {
  EngineModule wke;
  std::string missing;
  ASSERT_TRUE(wke.Load(missing)) << missing;
  wke.wkeInitialize();
  ASSERT_NE(wke.wkeCreateWebView(), nullptr);
  pid_t chromium = ChromiumChildOf(getpid());
  ASSERT_GT(chromium, 0);
  ASSERT_FALSE(Living(getpid(), chromium).empty());
  wke.Unload();
  EXPECT_EQ(dlopen(WKE_CHROMIUM_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "module still loaded";
  // The orderly end kills the whole group before the unload returns.
  EXPECT_TRUE(WaitUntil([&] { return Living(getpid(), chromium).empty(); }, 3000))
      << Describe(Living(getpid(), chromium));
}

// A child process loads the module, starts Chromium, reports its pid and ends in the
// way the case names; afterwards nothing of that Chromium may be alive.
enum class Ending { Exit, QuickExit, Killed };

TEST(LifecycleTest, ChromiumDiesWithTheProgramHoweverItEnds) {
  for (Ending ending : {Ending::Exit, Ending::QuickExit, Ending::Killed}) {
    SCOPED_TRACE(static_cast<int>(ending));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
      close(report[0]);
      EngineModule wke;
      std::string missing;
      if (!wke.Load(missing)) _exit(3);
      wke.wkeInitialize();
      if (!wke.wkeCreateWebView()) _exit(4);
      pid_t chromium = ChromiumChildOf(getpid());
      if (write(report[1], &chromium, sizeof chromium) != sizeof chromium) _exit(5);
      if (ending == Ending::Exit) exit(0);
      if (ending == Ending::QuickExit) _exit(0);
      pause();  // killed by the parent
      _exit(6);
    }
    close(report[1]);
    pid_t chromium = 0;
    ASSERT_EQ(read(report[0], &chromium, sizeof chromium), static_cast<ssize_t>(sizeof chromium));
    close(report[0]);
    ASSERT_GT(chromium, 0);
    if (ending == Ending::Killed) kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (ending != Ending::Killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(WaitUntil([&] { return Living(child, chromium).empty(); }, 15000))
        << Describe(Living(child, chromium));
  }
}

TEST(LaunchOptionsTest, SettingsImageAndEnvironmentBecomeSeparateArguments) {
  unsigned char image[kWkeSettingsImageSize] = {};
  auto put32 = [&](int offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 1);
  memcpy(image + 4, "proxy.local", 11);
  put32(104, 3128);
  memcpy(image + 108, "user", 4);
  memcpy(image + 158, "secret", 6);
  const char options[] = "--lang=zh-CN  plain --remote-debugging-port=9222 --a=b;rm -rf /";
  memcpy(image + 208, options, sizeof options - 1);
  put32(1232, 3);
  setenv("PROMO_HOST_RULES", "MAP * 127.0.0.1:8080", 1);
  auto launch = wkechromium::MakeLaunchOptions(image, "/tmp/profile");
  unsetenv("PROMO_HOST_RULES");
  auto has = [&](const std::string& s) {
    return std::find(launch.switches.begin(), launch.switches.end(), s) != launch.switches.end();
  };
  EXPECT_TRUE(has("--proxy-server=http://proxy.local:3128"));
  EXPECT_TRUE(has("--lang=zh-CN"));
  EXPECT_FALSE(has("--a=b;rm"));  // not a switch the settings may give
  EXPECT_FALSE(has("plain"));
  EXPECT_FALSE(has("--remote-debugging-port=9222"));
  EXPECT_TRUE(has("--host-resolver-rules=MAP * 127.0.0.1:8080"));
  EXPECT_TRUE(has("--remote-debugging-pipe"));
  EXPECT_TRUE(has("--user-data-dir=/tmp/profile"));
  for (const auto& s : launch.switches) EXPECT_EQ(s.find("secret"), std::string::npos) << s;

  struct Case {
    int type;
    const char* host;
    int port;
    const char* expected;
  } proxies[] = {
      {0, "h", 80, ""},
      {1, "h.example", 8080, "--proxy-server=http://h.example:8080"},
      {4, "10.0.0.1", 1080, "--proxy-server=socks5://10.0.0.1:1080"},
      {1, "bad host", 80, ""},
      {1, "h", 0, ""},
      {9, "h", 80, ""},
  };
  for (const auto& p : proxies) EXPECT_EQ(wkechromium::ProxySwitch(p.type, p.host, p.port), p.expected);
  // Without the mask bits nothing of the image is used.
  put32(1232, 0);
  auto plain = wkechromium::MakeLaunchOptions(image, "/tmp/profile");
  for (const auto& s : plain.switches) EXPECT_EQ(s.rfind("--proxy-server", 0), std::string::npos);
}

// The settings' option text and PROMO_CHROMIUM_ARGS pass only the accepted switches,
// matched without letter case; each other word is refused and named in one line.
TEST(LaunchOptionsTest, OnlyAcceptedSwitchesPassAndEachRefusedOneIsNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"--lang=de", "--lang=de"},
      {"--PROXY-SERVER=http://p.local:3128", "--proxy-server=http://p.local:3128"},
      {"--Window-Size=800,600", "--window-size=800,600"},
      {"--no-proxy-server", "--no-proxy-server"},
      {"--Force-Device-Scale-Factor=2", "--force-device-scale-factor=2"},
      {"--single-process", nullptr},
      {"--renderer-cmd-prefix=/tmp/x", nullptr},
      {"--utility-cmd-prefix=/tmp/x", nullptr},
      {"--gpu-launcher=/tmp/x", nullptr},
      {"--no-sandbox", nullptr},
      {"--No-Sandbox", nullptr},
      {"--NO-ZYGOTE", nullptr},
      {"--Remote-Debugging-Port=9222", nullptr},
      {"--User-Data-Dir=/tmp/other", nullptr},
      {"--disable-web-security", nullptr},
      {"--load-extension=/tmp/x", nullptr},
      {"--enable-logging=stderr", nullptr},
      {"--mute-audio=0", nullptr},
      {"--lang", nullptr},
      {"-no-sandbox", nullptr},
      {"plain", nullptr},
  };
  for (const auto& [word, passed] : cases) {
    SCOPED_TRACE(word);
    for (bool fromEnvironment : {false, true}) {
      ::testing::internal::CaptureStderr();
      std::vector<std::string> switches;
      if (fromEnvironment) {
        setenv("PROMO_CHROMIUM_ARGS", word, 1);
        switches = wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile").switches;
        unsetenv("PROMO_CHROMIUM_ARGS");
      } else {
        switches = wkechromium::SwitchesFromOptionText(word);
      }
      std::string said = ::testing::internal::GetCapturedStderr();
      if (passed) {
        EXPECT_NE(std::find(switches.begin(), switches.end(), passed), switches.end());
        EXPECT_EQ(said, "");
      } else {
        std::string lower = word;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& s : switches) {
          EXPECT_NE(s, word);
          EXPECT_NE(s, lower);
        }
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(std::string("refused") + " (not one the settings may give): " + word), std::string::npos)
            << said;
      }
    }
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(wkechromium::SwitchesFromOptionText("--single-process --lang=fr"), std::vector<std::string>{"--lang=fr"});
  ::testing::internal::GetCapturedStderr();
}

TEST(LaunchOptionsTest, ExecutableIsTheHeadlessShellWhenInstalledUnlessNamed) {
  unsetenv("PROMO_CHROMIUM");
  const bool shellInstalled = access(wkechromium::kHeadlessShell, X_OK) == 0;
  EXPECT_EQ(wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile").executable,
            shellInstalled ? wkechromium::kHeadlessShell : wkechromium::kFullChromium);
  setenv("PROMO_CHROMIUM", "/opt/other/chrome", 1);
  EXPECT_EQ(wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile").executable, "/opt/other/chrome");
  unsetenv("PROMO_CHROMIUM");
}

// The sandbox stays on, whoever runs the program; the zygote and the separate GPU
// process are left out only where there is no sandbox for them to keep.
TEST(LaunchOptionsTest, ZygoteAndGpuProcessGoOnlyWithoutTheSandbox) {
  for (bool noSandbox : {false, true}) {
    auto launch = wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile", noSandbox);
    auto has = [&](const std::string& s) {
      return std::find(launch.switches.begin(), launch.switches.end(), s) != launch.switches.end();
    };
    EXPECT_EQ(has("--no-sandbox"), noSandbox);
    EXPECT_EQ(has("--no-zygote"), noSandbox);
    EXPECT_EQ(has("--in-process-gpu"), noSandbox);
    EXPECT_TRUE(has("--disable-gpu"));
  }
}

// The operator's features join the program's own: one --enable-features and one
// --disable-features, and what the program switches off stays off.
TEST(LaunchOptionsTest, OperatorFeaturesAreMergedWithTheProgramsOwn) {
  setenv("PROMO_CHROMIUM_ARGS", "--disable-features=Foo,BackForwardCache --enable-features=Bar,Translate --lang=de",
         1);
  auto launch = wkechromium::MakeLaunchOptions(nullptr, "/tmp/profile");
  unsetenv("PROMO_CHROMIUM_ARGS");
  std::vector<std::string> enable, disable;
  for (const auto& s : launch.switches) {
    if (s.rfind("--enable-features=", 0) == 0) enable.push_back(s);
    if (s.rfind("--disable-features=", 0) == 0) disable.push_back(s);
  }
  ASSERT_EQ(enable.size(), 1u);
  ASSERT_EQ(disable.size(), 1u);
  EXPECT_EQ(enable[0], "--enable-features=Bar");  // Translate stays disabled
  for (const char* feature : {"BackForwardCache", "NetworkTimeServiceQuerying", "Translate", "Foo"})
    EXPECT_NE(("," + disable[0].substr(19) + ",").find(std::string(",") + feature + ","), std::string::npos)
        << feature << " in " << disable[0];
  EXPECT_EQ(disable[0].find("BackForwardCache"), disable[0].rfind("BackForwardCache"));  // once
  EXPECT_NE(std::find(launch.switches.begin(), launch.switches.end(), "--lang=de"), launch.switches.end());
  EXPECT_EQ(launch.switches.back(), "about:blank");
}

}  // namespace
