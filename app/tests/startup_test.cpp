// Start-up inside the main window's created event, on the virtual clock, with the
// scripted engine and the headless screen. Each run is a child process: start-up may
// end the program.
#include <gtest/gtest.h>
#include <signal.h>

#include "shell_test_support.h"
#include "startup_child.h"
#include "testing/local_http_server.h"
#include "testing/sleeper_processes.h"

namespace {

using platform::testing::LocalHttpServer;

// A folder with config.ini naming the product and a version file on the test's server.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::WithoutProxies();
    server_.Set("/ver.txt", {200, "1", ""});
  }
  void WriteConfiguration(const std::string& plain) { child_.WriteConfiguration(plain); }
  std::string ValidConfiguration() const { return child_.ValidConfiguration(server_); }
  pid_t StartEarlierInstance() {
    pid_t pid = sleepers_.Start(product_ + ".exe");
    EXPECT_GT(pid, 0) << "cannot start the earlier instance";
    return pid;
  }

  // Start-up on the virtual clock, the message boxes answered in turn.
  testing_support::ChildResult RunStartup(std::deque<int> answers) {
    shell_test::StartupRun run;
    run.answers = std::move(answers);
    return child_.Run(run);
  }

  LocalHttpServer server_;
  shell_test::StartupChild child_;
  const std::string& product_ = child_.Product();
  testing_support::SleeperProcesses sleepers_;
};

TEST_F(Startup, ValidConfigurationStartsWithoutAnyMessage) {
  if (shell_test::RunInFreshProcess()) return;
  WriteConfiguration(ValidConfiguration());
  auto result = RunStartup({});
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result.output;
  EXPECT_EQ(result.output, "CAPTIONS|" + product_ + "|" + product_ +
                               "\nPAUSED|1\nLOCAL VERSION|1\nLOGIN PAGE REQUESTED|1\nHOOK RECORDED|1\n"
                               "LOGIN TIMER|1000\nFIRST TICK AFTER|1000\n");
  EXPECT_EQ(server_.Connections(), 1);
}

TEST_F(Startup, DamagedConfigurationAfterTheLoginPageStartedLoading) {
  if (shell_test::RunInFreshProcess()) return;
  WriteConfiguration("only-three-fields");
  auto result = RunStartup({});
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.output, "LOGIN PAGE LOADING|1\nBOX 0|提示|配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服：" +
                               std::string(shell_test::kSupportQq) + "\n");
  EXPECT_EQ(server_.Connections(), 0);
}

TEST_F(Startup, UpdateNoticeEndsInOrderAndReleasesOnce) {
  if (shell_test::RunInFreshProcess()) return;
  server_.Set("/ver.txt", {200, "2", ""});
  setenv("PROMO_BROWSER_OPENER", "/bin/true", 1);
  shell_test::OpenerAsStartingAccount();
  WriteConfiguration(ValidConfiguration());
  auto result = RunStartup({});
  unsetenv("PROMO_BROWSER_OPENER");
  unsetenv("SUDO_UID");
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output,
            "LOGIN PAGE LOADING|1\nBOX 0|更新提示|发现新版本！请点击确定按钮进入新版本下载页面！\nRELEASED\n");
}

TEST_F(Startup, EarlierInstanceEndedThenStartupGoesOn) {
  if (shell_test::RunInFreshProcess()) return;
  pid_t earlier = StartEarlierInstance();
  WriteConfiguration(ValidConfiguration());
  auto result = RunStartup({IDYES});
  EXPECT_EQ(result.output, "LOGIN PAGE LOADING|1\nBOX 4|程序已运行|程序已经运行，是否关闭前一个进程\nCAPTIONS|" + product_ +
                               "|" + product_ +
                               "\nPAUSED|1\nLOCAL VERSION|1\nLOGIN PAGE REQUESTED|1\nHOOK RECORDED|1\n"
                               "LOGIN TIMER|1000\nFIRST TICK AFTER|1000\n");
  EXPECT_EQ(sleepers_.Reap(earlier), SIGKILL);
}

TEST_F(Startup, EarlierInstanceKeptEndsThisOneInOrder) {
  if (shell_test::RunInFreshProcess()) return;
  pid_t earlier = StartEarlierInstance();
  WriteConfiguration(ValidConfiguration());
  auto result = RunStartup({IDNO});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output,
            "LOGIN PAGE LOADING|1\nBOX 4|程序已运行|程序已经运行，是否关闭前一个进程\nRELEASED\n");
  EXPECT_TRUE(sleepers_.Running(earlier));
}

}  // namespace
