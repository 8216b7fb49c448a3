// The program itself (citypromo) over the real engine when Chromium is missing (it
// says so and ends in order) or dies during the run (it keeps serving its window and
// ends in order).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_watch.h"
#include "services/bytes.h"
#include "services/cipher.h"
#include "testing/local_http_server.h"

namespace {

const char kLoginPage[] = R"(<!DOCTYPE html><html><head><title>login</title></head><body>
<form><input name="user"></form></body></html>)";

// A folder of its own with a valid config.ini, and the program running in it.
class ProgramFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chromium-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // Site, QQ number, product name, version file; the version fetch fails at once.
    std::string plain = "http://127.0.0.1:9/-12345-Promoter-ver.txt-";
    auto bytes = services::Encrypt(services::Bytes(plain.begin(), plain.end()), kPassword);
    ASSERT_TRUE(bytes.has_value());
    std::ofstream(folder + "/config.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    server.Route("/User/Login", kLoginPage);
  }
  void TearDown() override {
    if (program > 0) {
      kill(program, SIGKILL);
      waitpid(program, nullptr, 0);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
  }

  void Start(const std::map<std::string, std::string>& extra) {
    std::string output = folder + "/output.txt";
    program = fork();
    if (program == 0) {
      if (chdir(folder.c_str()) != 0) _exit(98);
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      setenv("PROMO_ENGINE", "chromium", 1);
      setenv("PROMO_SCREEN", "headless", 1);
      setenv("PROMO_UNATTENDED", "1", 1);
      setenv("PROMO_LOG_STDOUT", "1", 1);
      setenv("PROMO_MODULE_DIR", MODULE_DIR, 1);
      setenv("PROMO_CONFIG_PASSWORD", kPassword, 1);
      setenv("PROMO_BROWSER_OPENER", "/bin/true", 1);
      setenv("PROMO_HOST_RULES", ("MAP *.citybbs.test 127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
      for (const auto& [name, value] : extra) setenv(name.c_str(), value.c_str(), 1);
      execl(CITYPROMO_PATH, CITYPROMO_PATH, static_cast<char*>(nullptr));
      _exit(97);
    }
  }
  // The exit status once the program has ended, -1 when it is still running at the
  // deadline (it is then killed).
  int WaitForEnd(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(program, &status, WNOHANG) == program) {
        program = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  std::string Output() {
    std::ifstream in(folder + "/output.txt");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  static constexpr char kPassword[] = "fault-test-password";
  std::string folder;
  platform::testing::LocalHttpServer server;
  pid_t program = 0;
};

// No browser to start: the person is told in a message box what to install, and the
// program ends in order (before the run time is over).
TEST_F(ProgramFaultTest, MissingChromiumIsReportedAndTheProgramEndsInOrder) {
  Start({{"PROMO_CHROMIUM", "/nonexistent/chromium"}, {"PROMO_RUN_SECONDS", "60"}});
  EXPECT_EQ(WaitForEnd(30), 1) << Output();
  std::string output = Output();
  EXPECT_NE(output.find("Chromium could not be started: /nonexistent/chromium"), std::string::npos) << output;
  // The progress log says it in the window too (UTF-8 copy of the line).
  EXPECT_NE(output.find(":\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8"), std::string::npos) << output;  // ":浏览器"
  // The unattended message box's line: "提示: 没有找到可用的浏览器", naming what to install.
  EXPECT_NE(output.find("\xE6\x8F\x90\xE7\xA4\xBA: \xE6\xB2\xA1\xE6\x9C\x89\xE6\x89\xBE\xE5\x88\xB0"
                        "\xE5\x8F\xAF\xE7\x94\xA8\xE7\x9A\x84\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Microsoft Edge"), std::string::npos) << output;
  EXPECT_NE(output.find("PROMO_CHROMIUM"), std::string::npos) << output;
  EXPECT_TRUE(server.Requests().empty());
}

// A browser that ends at once: the person reads how it ended and what it said, and what
// to do (repair or install Edge, or ask the administrator of a managed machine); the
// program ends in order.
TEST_F(ProgramFaultTest, ABrowserThatEndsAtOnceIsExplainedAndTheProgramEndsInOrder) {
  // Chromium's account (when the test runs as root) must reach the stand-in.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  std::string browser = folder + "/chromium";
  std::ofstream(browser) << "#!/bin/sh\necho 'remote debugging is disallowed by policy' >&2\nexit 21\n";
  ASSERT_EQ(chmod(browser.c_str(), 0755), 0);
  Start({{"PROMO_CHROMIUM", browser}, {"PROMO_RUN_SECONDS", "60"}});
  EXPECT_EQ(WaitForEnd(30), 1) << Output();
  std::string output = Output();
  EXPECT_NE(output.find("Chromium could not be started: " + browser + " ended with exit code 21"), std::string::npos)
      << output;
  // The unattended message box's line.
  for (const char* part : {"提示: 浏览器无法使用", "退出代码 21", "它输出：remote debugging is disallowed by policy",
                           "https://www.microsoft.com/edge", "请联系管理员"})
    EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ProgramFaultTest, ChromiumKilledDuringTheRunLeavesTheProgramServingItsWindow) {
  Start({{"PROMO_RUN_SECONDS", "12"}});
  // The login page is asked for once Chromium runs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t chromium = 0;
  while (std::chrono::steady_clock::now() < deadline && (chromium == 0 || server.Requests().empty())) {
    chromium = process_watch::ChromiumChildOf(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(chromium, 0) << Output();
  ASSERT_FALSE(server.Requests().empty()) << Output();
  ASSERT_EQ(kill(chromium, SIGKILL), 0);
  // The run-time timer still fires and closes the window: the loop never stalled.
  EXPECT_EQ(WaitForEnd(40), 0) << Output();
  EXPECT_TRUE(process_watch::Living(getpid(), chromium).empty())
      << process_watch::Describe(process_watch::Living(getpid(), chromium));
}

// Whether the process is there and neither a zombie nor dead.
bool Alive(pid_t pid) {
  for (const auto& p : process_watch::Processes())
    if (p.pid == pid) return p.state != 'Z' && p.state != 'X';
  return false;
}

// The ids that processes wrote into the file, one a line, once there are `count`.
std::vector<pid_t> IdsIn(const std::string& path, size_t count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<pid_t> ids;
  while (std::chrono::steady_clock::now() < deadline) {
    ids.clear();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) ids.push_back(static_cast<pid_t>(std::stol(line)));
    if (ids.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ids;
}

// As root, a process that the real Chromium's side left outside its group and session
// (started by a wrapper around Chromium, under Chromium's account) goes with the
// program's orderly end; one that a killed program's browser left goes when the next
// program starts its browser.
TEST_F(ProgramFaultTest, WhatTheBrowserLeftOutsideItsGroupGoesWithTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << ")";
  // The same account for both programs: the pool's last, which other runs take least.
  std::string account = "citypromo-chromium";
  if (!getpwnam(account.c_str())) GTEST_SKIP() << "skipped: no account " << account << " (scripts/install-deps.sh)";
  for (int n = 1; getpwnam(("citypromo-chromium-" + std::to_string(n)).c_str()); ++n)
    account = "citypromo-chromium-" + std::to_string(n);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);  // Chromium's account reaches the wrapper
  const std::string escaped = folder + "/escaped.pid";
  int fd = open(escaped.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_EQ(fchmod(fd, 0666), 0);
  close(fd);
  const std::string chromium = access("/usr/lib/chromium/chromium-headless-shell", X_OK) == 0
                                   ? "/usr/lib/chromium/chromium-headless-shell"
                                   : "/usr/bin/chromium";
  const std::string wrapper = folder + "/chromium";
  std::ofstream(wrapper) << "#!/bin/sh\n"
                         << "setsid sh -c 'echo $$ >> \"$0\"; exec sleep 600' '" << escaped
                         << "' 3>&- 4>&- </dev/null >/dev/null 2>&1 &\n"
                         << "exec " << chromium << " \"$@\"\n";
  ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
  const std::map<std::string, std::string> settings = {
      {"PROMO_CHROMIUM", wrapper}, {"PROMO_CHROMIUM_USER", account}, {"PROMO_RUN_SECONDS", "10"}};
  auto awaitLogin = [&](size_t asked) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.Requests().size() < asked && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return server.Requests().size() >= asked;
  };

  Start(settings);
  ASSERT_TRUE(awaitLogin(1)) << Output();
  const std::vector<pid_t> first = IdsIn(escaped, 1);
  ASSERT_EQ(first.size(), 1u) << Output();
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  program = 0;
  // (Another run that takes the account now ends the leftover too, as it should.)

  Start(settings);
  ASSERT_TRUE(awaitLogin(2)) << Output();
  EXPECT_FALSE(Alive(first[0])) << "the killed program's leftover " << first[0] << " lives beside the new browser";
  const std::vector<pid_t> both = IdsIn(escaped, 2);
  ASSERT_EQ(both.size(), 2u) << Output();
  EXPECT_EQ(WaitForEnd(40), 0) << Output();
  EXPECT_FALSE(Alive(both[1])) << "process " << both[1] << " of the browser outlived the program";
  for (pid_t pid : both) kill(pid, SIGKILL);
}

}  // namespace
