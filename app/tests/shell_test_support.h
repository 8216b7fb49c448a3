// What the shell's tests share: the configuration password, config.ini files made
// with the program's cipher, scripted message-box answers and an end-routine marker.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/startup_message_box.h"
#include "platform/services/tests/child_process.h"
#include "promo/app_state.h"
#include "services/bytes.h"
#include "services/cipher.h"
#include "win/user.h"

namespace shell_test {

constexpr char kPassword[] = "Ht6Ym2Qx9";
constexpr char kSupportQq[] = "10001";

// The settings are read once per process; these are in place before any test runs.
// A settings probe run (see the settings tests) keeps the environment it was given.
inline const bool kEnvironmentReady = [] {
  if (std::getenv("SHELL_TEST_SETTINGS_PROBE")) return false;
  setenv("PROMO_CONFIG_PASSWORD", kPassword, 1);
  setenv("PROMO_SUPPORT_QQ", kSupportQq, 1);
  return true;
}();

inline services::Bytes Enciphered(const std::string& plain, const std::string& password = kPassword) {
  return *services::Encrypt(services::Bytes(plain.begin(), plain.end()), password);
}

inline void WriteFile(const std::string& path, const services::Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A folder of the test, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/shell-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A program started by root opens web pages only as the account that started it: as
// root, the tests are a sudo of the unprivileged account "nobody" (65534), which may
// then run an opener of the folder and write there.
inline void OpenerAsStartingAccount(const std::string& folder = "") {
  if (geteuid() != 0) return;
  setenv("SUDO_UID", "65534", 1);
  if (!folder.empty()) chmod(folder.c_str(), 0777);
}

// Message boxes answer from a script (then IDOK for OK boxes and IDNO for questions)
// and say on standard output what they showed: "BOX <flags>|<title>|<text>".
inline void ScriptMessageBoxes(std::deque<int> answers) {
  SetStartupMessageBoxHook([answers](const std::string& text, unsigned flags, const std::string& title) mutable {
    std::printf("BOX %u|%s|%s\n", flags, title.c_str(), text.c_str());
    std::fflush(stdout);
    int answer = flags == 4 ? IDNO : IDOK;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    return answer;
  });
}

// The orderly end as the program registers it, with a line that shows it ran.
inline void MarkedReleaseAppState() {
  std::printf("RELEASED\n");
  ReleaseAppState();
}

// Tests that fork a child which then uses windows, threads and the clock need a
// process in which no other thread has touched the platform: a fork copies only the
// calling thread, and the platform would wait for the others for ever. Such a test
// starts with "if (RunInFreshProcess()) return;": it is then run again, alone, in a
// new process of this program, and its result stands for this run.
inline bool RunInFreshProcess() {
  constexpr char kFresh[] = "SHELL_TEST_FRESH_PROCESS";
  if (std::getenv(kFresh)) return false;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  auto result = testing_support::RunInChild(
      [&] {
        setenv(kFresh, "1", 1);
        execl("/proc/self/exe", "app_tests", filter.c_str(), static_cast<char*>(nullptr));
        _exit(97);
      },
      240);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << result.output;
  return true;
}

}  // namespace shell_test
