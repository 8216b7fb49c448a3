// Start-up inside the main window's created event, on the virtual clock, with the
// scripted engine and the headless screen. Each run is a child process: start-up may
// end the program.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/modules.h"
#include "platform/screen.h"
#include "platform/services/tests/local_http_server.h"
#include "scripted_control.h"
#include "shell_test_support.h"
#include "testing/sleeper_processes.h"
#include "testing/virtual_clock_fixture.h"
#include "ui/ui.h"

namespace {

using testing_support::LocalHttpServer;

const char kLoginLoad[] = "\"http://www.citybbs.test/User/Login\"";

bool LoginPageRequested(const ScriptedControl& engine) {
  for (const std::string& call : engine.Calls())
    if (call.rfind("wkeLoadURLW(", 0) == 0 && call.find(kLoginLoad) != std::string::npos) return true;
  return false;
}

// A folder with config.ini naming the product and a version file on the test's server.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    server_.Set("/ver.txt", {200, "1", ""});
  }
  void WriteConfiguration(const std::string& plain) {
    shell_test::WriteFile(folder_.Path() + "/config.ini", shell_test::Enciphered(plain));
  }
  std::string ValidConfiguration() const { return server_.Url("/") + "-12345-" + product_ + "-ver.txt-"; }
  pid_t StartEarlierInstance() {
    pid_t pid = sleepers_.Start(product_ + ".exe");
    EXPECT_GT(pid, 0) << "cannot start the earlier instance";
    return pid;
  }

  // Start-up as the program entry runs it; afterwards the window's state is printed
  // and the first tick of the login timer is awaited on the virtual clock.
  testing_support::ChildResult RunStartup(std::deque<int> answers) {
    return testing_support::RunInChild([&] {
      if (chdir(folder_.Path().c_str()) != 0) _exit(98);
      platform::SetClockMode(platform::ClockMode::Virtual);
      platform::SetEngineModule("scripted");
      platform::UseScreen("headless");
      ScriptedControl engine;
      if (!engine.Bind()) _exit(97);
      engine.ScriptedReset();
      InitAppState();
      services::RegisterEndRoutine(shell_test::MarkedReleaseAppState);
      // At the first message box the configuration has been read: the login page
      // must already be loading then.
      SetStartupMessageBoxHook([&engine, answers](const std::string& text, unsigned flags,
                                                  const std::string& title) mutable {
        std::printf("LOGIN PAGE LOADING|%d\nBOX %u|%s|%s\n", LoginPageRequested(engine), flags, title.c_str(),
                    text.c_str());
        std::fflush(stdout);
        int answer = answers.empty() ? (flags == 4 ? IDNO : IDOK) : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
      });
      std::unique_ptr<ui::Form> form = BuildMainWindow([](ui::Form&) { MainWindowCreated(); });
      uint64_t started = platform::ClockNowMs();
      std::printf("CAPTIONS|%s|%s\n", form->Caption().c_str(), form->Find("logo标签")->Caption().c_str());
      std::printf("PAUSED|%d\nLOCAL VERSION|%s\n", AppState.paused, AppState.localVersion.c_str());
      std::printf("LOGIN PAGE REQUESTED|%d\nHOOK RECORDED|%d\n", LoginPageRequested(engine),
                  AppState.messageHook != nullptr);
      ui::Timer& loginTimer = form->GetTimer("登陆时钟");
      std::printf("LOGIN TIMER|%d\n", loginTimer.Period());
      uint64_t tickedAt = 0;
      loginTimer.onTick = [&] {
        if (!tickedAt) tickedAt = platform::ClockNowMs();
      };
      platform::testing::PumpMessagesUntil([&] { return tickedAt != 0; }, 5000);
      std::printf("FIRST TICK AFTER|%llu\n", static_cast<unsigned long long>(tickedAt - started));
      std::fflush(stdout);
      _exit(0);
    });
  }

  LocalHttpServer server_;
  shell_test::TempFolder folder_;
  std::string product_ = "Product" + std::to_string(getpid());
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
  EXPECT_EQ(server_.Requests(), 1);
}

TEST_F(Startup, DamagedConfigurationAfterTheLoginPageStartedLoading) {
  if (shell_test::RunInFreshProcess()) return;
  WriteConfiguration("only-three-fields");
  auto result = RunStartup({});
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.output, "LOGIN PAGE LOADING|1\nBOX 0|提示|配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服：" +
                               std::string(shell_test::kSupportQq) + "\n");
  EXPECT_EQ(server_.Requests(), 0);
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
