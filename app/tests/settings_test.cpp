// Operator settings: each case runs in a child with its own environment, since the
// settings are read once per process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "promo/settings.h"
#include "platform/services/tests/child_process.h"

namespace {

const char* const kNames[] = {"PROMO_SITE_DOMAIN", "PROMO_CONFIG_PASSWORD", "PROMO_UNATTENDED", "PROMO_REGION",
                              "PROMO_LOG_STDOUT",  "PROMO_RUN_SECONDS",     "PROMO_SCREENSHOT", "PROMO_TIME_SCALE",
                              "PROMO_ENGINE",      "PROMO_HOST_RULES",      "PROMO_PAUSE_AFTER_SECONDS"};

constexpr char kProbe[] = "SHELL_TEST_SETTINGS_PROBE";

// A fresh run of this test program with the probe setting prints every setting on
// one line and leaves before any test runs, so that no setting read earlier by this
// process can stand in for the environment under test.
// With the probe "kept", the domain is changed after the first read instead.
const bool kProbeRan = [] {
  const char* probe = std::getenv(kProbe);
  if (!probe) return false;
  if (std::string(probe) == "password") {
    // As the program's start does: the password leaves the environment at once, and
    // its bytes with it; after the configuration, the copy goes too.
    char* original = std::getenv("PROMO_CONFIG_PASSWORD");
    size_t length = original ? std::strlen(original) : 0;
    settings::TakeConfigPassword();
    bool gone = std::getenv("PROMO_CONFIG_PASSWORD") == nullptr;
    bool scrubbed = original && std::string(original, length) == std::string(length, '\0');
    std::string kept = settings::ConfigPassword();
    settings::WipeConfigPassword();
    std::printf("%s|%d|%d|%zu", kept.c_str(), gone, scrubbed, settings::ConfigPassword().size());
    std::fflush(nullptr);
    _exit(0);
  }
  if (std::string(probe) == "password-twice") {
    // Every copy of the setting the environment holds is wiped where the system shows
    // the process's environment, not only the one a look-up finds.
    settings::TakeConfigPassword();
    std::string kept = settings::ConfigPassword();
    FILE* shown = std::fopen("/proc/self/environ", "rb");
    std::string environment;
    if (shown) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, shown)) > 0) environment.append(buffer, n);
      std::fclose(shown);
    }
    std::printf("%s|%d|%d|%d", kept.c_str(), shown != nullptr, environment.find("Zq7Secret") != std::string::npos,
                environment.find("Other8Secret") != std::string::npos);
    std::fflush(nullptr);
    _exit(0);
  }
  if (std::string(probe) == "kept") {
    setenv("PROMO_SITE_DOMAIN", "first.test", 1);
    std::string before = settings::SiteDomain();
    setenv("PROMO_SITE_DOMAIN", "second.test", 1);
    std::printf("%s %s", before.c_str(), settings::SiteDomain().c_str());
    std::fflush(nullptr);
    _exit(0);
  }
  std::ostringstream line;
  line << settings::SiteDomain() << "|" << settings::ConfigPassword().size() << "|" << settings::Unattended() << "|"
       << settings::Region() << "|" << settings::LogToStdout() << "|" << settings::RunSeconds() << "|"
       << settings::ScreenshotPath() << "|" << settings::TimeScale() << "|" << settings::Engine() << "|"
       << settings::HostRules() << "|" << settings::PauseAfterSeconds() << "\n";
  std::fputs(line.str().c_str(), stdout);
  std::fflush(nullptr);
  _exit(0);
}();

// Whatever the settings said on standard error, then every setting on one last line.
std::string SettingsSeenWith(const std::map<std::string, std::string>& environment) {
  auto result = testing_support::RunInChild([&] {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    setenv(kProbe, "1", 1);
    execl("/proc/self/exe", "app_tests", static_cast<char*>(nullptr));
    _exit(97);
  });
  return result.output;
}

TEST(Settings, TableOfEnvironments) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string seen;       // the last line
    bool saysSomething;     // a diagnostic line comes before it
  } cases[] = {
      {{}, "citybbs.test|0|0|0|0|0||1|chromium||0", false},
      {{{"PROMO_SITE_DOMAIN", "demo.local"}, {"PROMO_CONFIG_PASSWORD", "Ab3dE6gH9"}, {"PROMO_UNATTENDED", "1"},
        {"PROMO_REGION", "20"}, {"PROMO_LOG_STDOUT", "1"}, {"PROMO_RUN_SECONDS", "2.5"},
        {"PROMO_SCREENSHOT", "/tmp/s.png"}, {"PROMO_TIME_SCALE", "0.02"}, {"PROMO_ENGINE", "scripted"},
        {"PROMO_HOST_RULES", "MAP * 127.0.0.1:8080"}, {"PROMO_PAUSE_AFTER_SECONDS", "4.5"}},
       "demo.local|9|1|20|1|2.5|/tmp/s.png|0.02|scripted|MAP * 127.0.0.1:8080|4.5", false},
      {{{"PROMO_PAUSE_AFTER_SECONDS", "-1"}}, "citybbs.test|0|0|0|0|0||1|chromium||0", false},
      {{{"PROMO_SITE_DOMAIN", "city-bbs.test"}}, "citybbs.test|0|0|0|0|0||1|chromium||0", true},
      {{{"PROMO_SITE_DOMAIN", "city bbs.test"}}, "citybbs.test|0|0|0|0|0||1|chromium||0", true},
      {{{"PROMO_TIME_SCALE", "0"}}, "citybbs.test|0|0|0|0|0||1|chromium||0", true},
      {{{"PROMO_TIME_SCALE", "fast"}}, "citybbs.test|0|0|0|0|0||1|chromium||0", true},
      {{{"PROMO_ENGINE", "wke"}}, "citybbs.test|0|0|0|0|0||1|chromium||0", true},
      {{{"PROMO_UNATTENDED", "yes"}, {"PROMO_REGION", "-3"}}, "citybbs.test|0|0|0|0|0||1|chromium||0", false},
  };
  for (const Case& c : cases) {
    std::string output = SettingsSeenWith(c.environment);
    ASSERT_FALSE(output.empty());
    size_t lastStart = output.rfind('\n', output.size() - 2);
    lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
    EXPECT_EQ(output.substr(lastStart, output.size() - 1 - lastStart), c.seen);
    EXPECT_EQ(lastStart > 0, c.saysSomething) << output;
  }
}

TEST(Settings, PasswordIsNeverSaid) {
  std::string output = SettingsSeenWith({{"PROMO_CONFIG_PASSWORD", "Zq7Secret"},
                                         {"PROMO_SITE_DOMAIN", "a-b"},
                                         {"PROMO_TIME_SCALE", "x"},
                                         {"PROMO_ENGINE", "y"}});
  EXPECT_EQ(output.find("Zq7Secret"), std::string::npos) << output;
}

TEST(Settings, ReadOnceAndKept) {
  auto result = testing_support::RunInChild([] {
    setenv(kProbe, "kept", 1);
    execl("/proc/self/exe", "app_tests", static_cast<char*>(nullptr));
    _exit(97);
  });
  EXPECT_EQ(result.output, "first.test first.test");
}

TEST(Settings, PasswordLeavesTheEnvironmentAndIsWipedAfterUse) {
  auto result = testing_support::RunInChild([&] {
    for (const char* name : kNames) unsetenv(name);
    setenv("PROMO_CONFIG_PASSWORD", "Zq7Secret", 1);
    setenv(kProbe, "password", 1);
    execl("/proc/self/exe", "app_tests", static_cast<char*>(nullptr));
    _exit(97);
  });
  // The value as given; gone from the environment; its bytes overwritten; empty after.
  EXPECT_EQ(result.output, "Zq7Secret|1|1|0");
}

TEST(Settings, EveryCopyOfThePasswordInTheEnvironmentIsWiped) {
  auto result = testing_support::RunInChild([&] {
    // The environment exactly as given, the setting twice, as a careless start script
    // or a second export can leave it.
    char first[] = "PROMO_CONFIG_PASSWORD=Zq7Secret";
    char second[] = "PROMO_CONFIG_PASSWORD=Other8Secret";
    char probe[] = "SHELL_TEST_SETTINGS_PROBE=password-twice";
    char* environment[] = {first, probe, second, nullptr};
    char name[] = "app_tests";
    char* arguments[] = {name, nullptr};
    execve("/proc/self/exe", arguments, environment);
    _exit(97);
  });
  // The first copy is the value; neither copy is left in the process's environment.
  EXPECT_EQ(result.output, "Zq7Secret|1|0|0");
}

}  // namespace
