// A vendor website that hangs: it accepts the connection and never answers, sends
// half a header, or promises a body that never comes. The update check gives up
// after its time-out (program time; a scaled clock keeps it short) and start-up goes
// on as with no newer version.
#include <gtest/gtest.h>

#include "app/update_check.h"
#include "platform/clock.h"
#include "services/process_end.h"
#include "shell_test_support.h"
#include "startup_child.h"
#include "testing/local_http_server.h"

namespace {

using platform::testing::LocalHttpServer;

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
    platform::testing::WithoutProxies();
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
    EXPECT_EQ(server.Connections(), 1) << hang.what;
  }
}

// The whole start-up against a website that sends half a header: no message box, the
// captions set, the login page loading and the login timer armed and ticking, as with
// no newer version.
TEST_F(HangingVersionServer, StartupGoesOn) {
  if (shell_test::RunInFreshProcess()) return;
  LocalHttpServer server(LocalHttpServer::Mode::HalfHeader);
  shell_test::StartupChild child;
  child.WriteConfiguration(child.ValidConfiguration(server));
  shell_test::StartupRun run;
  run.clock = platform::ClockMode::Scaled;
  run.clockScale = kClockScale;
  run.limitSeconds = 60;
  auto result = child.Run(run);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result.output;
  // The scaled clock runs on between the start of the login timer (while the window is
  // built) and the child's first reading of it: that the tick came is all that is sure.
  const std::string tick = "FIRST TICK AFTER|";
  size_t tickAt = result.output.rfind(tick);
  ASSERT_NE(tickAt, std::string::npos) << result.output;
  const std::string& product = child.Product();
  EXPECT_EQ(result.output.substr(0, tickAt),
            "CAPTIONS|" + product + "|" + product +
                "\nPAUSED|1\nLOCAL VERSION|1\nLOGIN PAGE REQUESTED|1\nHOOK RECORDED|1\nLOGIN TIMER|1000\n");
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
