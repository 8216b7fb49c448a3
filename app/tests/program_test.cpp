// The program itself (citypromo), run as an operator runs it: scripted engine,
// headless screen, unattended message boxes, a scaled clock and a run time.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>

#include "platform/clock.h"
#include "services/files.h"
#include "shell_test_support.h"
#include "testing/local_http_server.h"

namespace {

using platform::testing::LocalHttpServer;

// The unattended message boxes print their titles in UTF-8.
const char kPromptTitleUtf8[] = "\xE6\x8F\x90\xE7\xA4\xBA";                              // 提示
const char kGuardTitleUtf8[] = "\xE7\xA8\x8B\xE5\xBA\x8F\xE5\xB7\xB2\xE8\xBF\x90\xE8\xA1\x8C";  // 程序已运行
const char kUpdateTitleUtf8[] = "\xE6\x9B\xB4\xE6\x96\xB0\xE6\x8F\x90\xE7\xA4\xBA";  // 更新提示

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::WithoutProxies();
    server_.Set("/ver.txt", {200, "1", ""});
  }
  // Runs the program in the test's folder under the product's executable name.
  testing_support::ChildResult Run(std::map<std::string, std::string> environment) {
    std::string program = folder_.Path() + "/" + product_ + ".exe";
    std::system(("cp '" CITYPROMO_PATH "' '" + program + "'").c_str());
    return testing_support::RunInChild([&] {
      if (chdir(folder_.Path().c_str()) != 0) _exit(98);
      setenv("PROMO_ENGINE", "scripted", 1);
      setenv("PROMO_SCREEN", "headless", 1);
      setenv("PROMO_UNATTENDED", "1", 1);
      setenv("PROMO_TIME_SCALE", "0.01", 1);
      setenv("PROMO_RUN_SECONDS", "1", 1);
      setenv("PROMO_MODULE_DIR", PROMO_MODULE_FOLDER, 1);
      setenv("PROMO_BROWSER_OPENER", "/bin/true", 1);
      shell_test::OpenerAsStartingAccount(folder_.Path());
      // The records' folder is the program's own (as root, one that others may write in
      // would not be used), inside the folder that the opener's account may write in.
      mkdir(StateFolder().c_str(), 0700);
      setenv("XDG_STATE_HOME", StateFolder().c_str(), 1);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      char* argv[] = {program.data(), nullptr};
      execv(program.c_str(), argv);
      _exit(97);
    }, 60);
  }
  std::string StateFolder() const { return folder_.Path() + "/state"; }
  // Every record file the runs left, by name.
  std::map<std::string, std::string> Records() const {
    std::map<std::string, std::string> found;
    std::string logs = StateFolder() + "/" + product_ + "/logs";
    for (const char* name : {"", ".diagnostic"}) {
      std::string file = platform::LocalDateTimeText().substr(0, 10) + name + ".log";
      if (auto bytes = services::ReadWholeFile(logs + "/" + file)) found[file] = std::string(bytes->begin(), bytes->end());
    }
    return found;
  }
  void WriteConfiguration(const std::string& plain) {
    shell_test::WriteFile(folder_.Path() + "/config.ini", shell_test::Enciphered(plain));
  }

  LocalHttpServer server_;
  shell_test::TempFolder folder_;
  std::string product_ = "Promoter" + std::to_string(getpid());
};

TEST_F(Program, RunsAndEndsInOrder) {
  WriteConfiguration(server_.Url("/") + "-12345-" + product_ + "-ver.txt-");
  std::string screenshot = folder_.Path() + "/last.png";
  auto result = Run({{"PROMO_SCREENSHOT", screenshot}});
  EXPECT_TRUE(result.exited) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find(kPromptTitleUtf8), std::string::npos) << result.output;
  // The program runs under the product's name itself and is not taken for an earlier instance.
  EXPECT_EQ(result.output.find(kGuardTitleUtf8), std::string::npos) << result.output;
  EXPECT_EQ(server_.Connections(), 1);
  EXPECT_TRUE(services::ReadWholeFile(screenshot)) << "the last picture of the window";
}

// Without the password the file cannot be deciphered: one line says the setting is
// missing, then the damaged-file message, naming the support number of the setting
// when there is one, then termination.
TEST_F(Program, WithoutThePasswordTheConfigurationIsDamaged) {
  WriteConfiguration(server_.Url("/") + "-12345-" + product_ + "-ver.txt-");
  struct Case {
    std::string supportQq;
    std::string ending;  // UTF-8
  } cases[] = {
      {"", "QQ\xE5\xAE\xA2\xE6\x9C\x8D\xE3\x80\x82\n"},                   // QQ客服。
      {"80001", "QQ\xE5\xAE\xA2\xE6\x9C\x8D\xEF\xBC\x9A" "80001\n"},       // QQ客服：80001
  };
  for (const Case& c : cases) {
    auto result = Run({{"PROMO_CONFIG_PASSWORD", ""}, {"PROMO_SUPPORT_QQ", c.supportQq}});
    EXPECT_EQ(result.signal, SIGKILL) << result.output;
    const std::string missing = "PROMO_CONFIG_PASSWORD is not set: config.ini cannot be deciphered\n";
    ASSERT_EQ(result.output.rfind(missing, 0), 0u) << result.output;
    EXPECT_EQ(result.output.find(missing, 1), std::string::npos) << result.output;  // said once
    EXPECT_EQ(result.output.rfind(std::string(kPromptTitleUtf8) + ": ", missing.size()), missing.size())
        << result.output;
    ASSERT_GE(result.output.size(), c.ending.size());
    EXPECT_EQ(result.output.substr(result.output.size() - c.ending.size()), c.ending) << result.output;
  }
  EXPECT_EQ(server_.Connections(), 0);
}

// Unattended, the guard's question is answered Yes: the earlier instance ends, this
// one runs on to its orderly end.
TEST_F(Program, EarlierInstanceIsEndedUnattended) {
  WriteConfiguration(server_.Url("/") + "-12345-" + product_ + "-ver.txt-");
  std::string earlierPath = folder_.Path() + "/earlier/" + product_ + ".exe";
  std::system(("mkdir -p '" + folder_.Path() + "/earlier' && cp /bin/sleep '" + earlierPath + "'").c_str());
  pid_t earlier = fork();
  if (earlier == 0) {
    execl(earlierPath.c_str(), earlierPath.c_str(), "60", static_cast<char*>(nullptr));
    _exit(97);
  }
  for (int i = 0; i < 5000; ++i) {
    char target[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(earlier) + "/exe").c_str(), target, sizeof target);
    if (n > 0 && std::string(target, size_t(n)) == earlierPath) break;
    usleep(1000);
  }
  auto result = Run({});
  EXPECT_TRUE(result.exited) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find(kGuardTitleUtf8), std::string::npos) << result.output;
  int status = 0;
  EXPECT_EQ(waitpid(earlier, &status, 0), earlier);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(Program, UpdateNoticeEndsWithZero) {
  server_.Set("/ver.txt", {200, "2", ""});
  WriteConfiguration(server_.Url("/") + "-12345-" + product_ + "-ver.txt-");
  auto result = Run({});
  EXPECT_TRUE(result.exited) << result.output;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find(kUpdateTitleUtf8), std::string::npos) << result.output;
}

// The web-browser opener (and the browser it starts) inherits no password, though the
// program was given one; neither does the program's own environment keep it.
TEST_F(Program, TheBrowserOpenerGetsNoPassword) {
  server_.Set("/ver.txt", {200, "2", ""});
  WriteConfiguration(server_.Url("/") + "-12345-" + product_ + "-ver.txt-");
  std::string opener = folder_.Path() + "/opener.sh";
  std::string seen = folder_.Path() + "/opener-environment.txt";
  std::ofstream(opener) << "#!/bin/sh\nenv > '" << seen << "'\ncat /proc/$PPID/environ | tr '\\0' '\\n' >> '" << seen
                        << "'\n";
  chmod(opener.c_str(), 0755);
  auto result = Run({{"PROMO_BROWSER_OPENER", opener}});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  for (int i = 0; i < 100 && !services::ReadWholeFile(seen); ++i) usleep(50000);
  auto environment = services::ReadWholeFile(seen);
  ASSERT_TRUE(environment.has_value()) << "the opener did not run";
  std::string text(environment->begin(), environment->end());
  EXPECT_NE(text.find("PROMO_ENGINE=scripted"), std::string::npos) << text;
  EXPECT_EQ(text.find(shell_test::kPassword), std::string::npos) << text;
}

}  // namespace

namespace {

// What the program says on its diagnostic output is kept in the day's diagnostic
// record; the password never reaches a record.
TEST_F(Program, DiagnosticsAreKeptAndThePasswordIsNot) {
  WriteConfiguration(server_.Url("/") + "-12345-" + product_ + "-ver.txt-");
  auto refused = Run({{"PROMO_CONFIG_PASSWORD", "Wrong-Password-7"}});
  EXPECT_EQ(refused.signal, SIGKILL) << refused.output;
  auto ran = Run({{"PROMO_CONFIG_PASSWORD", shell_test::kPassword}});
  EXPECT_EQ(ran.exitCode, 0) << ran.output;
  std::map<std::string, std::string> records = Records();
  std::string diagnostic = records[platform::LocalDateTimeText().substr(0, 10) + ".diagnostic.log"];
  EXPECT_NE(diagnostic.find(" config.ini does not open with PROMO_CONFIG_PASSWORD"), std::string::npos) << diagnostic;
  for (const auto& [name, text] : records) {
    EXPECT_EQ(text.find("Wrong-Password-7"), std::string::npos) << name;
    EXPECT_EQ(text.find(shell_test::kPassword), std::string::npos) << name;
  }
}

}  // namespace
