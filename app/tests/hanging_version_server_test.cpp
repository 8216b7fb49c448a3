// A vendor website that hangs: it accepts the connection and never answers, sends
// half a header, or promises a body that never comes. The update check gives up
// after its time-out (program time; a scaled clock keeps it short) and start-up goes
// on as with no newer version.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/update_check.h"
#include "platform/clock.h"
#include "platform/modules.h"
#include "platform/screen.h"
#include "platform/services/tests/local_http_server.h"
#include "scripted_control.h"
#include "shell_test_support.h"
#include "testing/virtual_clock_fixture.h"
#include "ui/ui.h"

namespace {

using testing_support::LocalHttpServer;

constexpr double kClockScale = 0.02;  // the 10 s time-out takes 200 ms

struct Hang {
  const char* what;
  LocalHttpServer::Mode mode;
};
const Hang kHangs[] = {
    {"never answers", LocalHttpServer::Mode::Silent},
    {"half a header", LocalHttpServer::Mode::HalfHeader},
    {"a header without its body", LocalHttpServer::Mode::HeaderWithoutBody},
};

class HangingVersionServer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  }
};

TEST_F(HangingVersionServer, UpdateCheckGivesUp) {
  for (const Hang& hang : kHangs) {
    LocalHttpServer server(hang.mode);
    auto result = testing_support::RunInChild(
        [&] {
          platform::SetClockMode(platform::ClockMode::Scaled, kClockScale);
          services::RegisterEndRoutine(shell_test::MarkedReleaseAppState);
          shell_test::ScriptMessageBoxes({});
          AppState.localVersion = "1";
          AppState.homepageUrl = server.Url("/");
          AppState.versionPath = "ver.txt";
          CheckForUpdate();
          std::printf("GOES ON|%s\n", AppState.remoteVersion.c_str());
          std::fflush(stdout);
          _exit(0);
        },
        20);
    EXPECT_TRUE(result.exited) << hang.what << ": the check did not give up";
    EXPECT_EQ(result.output, "GOES ON|\n") << hang.what;
    EXPECT_EQ(server.Requests(), 1) << hang.what;
  }
}

// The whole start-up against a website that sends half a header: no message box, the
// captions set, and the login timer armed and ticking.
TEST_F(HangingVersionServer, StartupGoesOn) {
  if (shell_test::RunInFreshProcess()) return;
  LocalHttpServer server(LocalHttpServer::Mode::HalfHeader);
  shell_test::TempFolder folder;
  const std::string product = "Product" + std::to_string(getpid());
  shell_test::WriteFile(folder.Path() + "/config.ini",
                        shell_test::Enciphered(server.Url("/") + "-12345-" + product + "-ver.txt-"));
  auto result = testing_support::RunInChild(
      [&] {
        if (chdir(folder.Path().c_str()) != 0) _exit(98);
        platform::SetClockMode(platform::ClockMode::Scaled, kClockScale);
        platform::SetEngineModule("scripted");
        platform::UseScreen("headless");
        ScriptedControl engine;
        if (!engine.Bind()) _exit(97);
        engine.ScriptedReset();
        InitAppState();
        services::RegisterEndRoutine(shell_test::MarkedReleaseAppState);
        shell_test::ScriptMessageBoxes({});
        std::unique_ptr<ui::Form> form = BuildMainWindow([](ui::Form&) { MainWindowCreated(); });
        std::printf("CAPTIONS|%s|%s\n", form->Caption().c_str(), form->Find("logo标签")->Caption().c_str());
        ui::Timer& loginTimer = form->GetTimer("登陆时钟");
        std::printf("LOGIN TIMER|%d\n", loginTimer.Period());
        bool ticked = false;
        loginTimer.onTick = [&] { ticked = true; };
        platform::testing::PumpMessagesUntil([&] { return ticked; }, 5000);
        std::printf("TICKED|%d\n", ticked);
        std::fflush(stdout);
        _exit(0);
      },
      60);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result.output;
  EXPECT_EQ(result.output, "CAPTIONS|" + product + "|" + product + "\nLOGIN TIMER|1000\nTICKED|1\n");
  EXPECT_EQ(server.Requests(), 1);
}

}  // namespace
