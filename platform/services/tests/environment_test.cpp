// The environment's entries as both targets read them: setting names compare
// case-blind on Windows and exactly elsewhere, for the password and for what children
// are given.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/environment.h"
#include "services/text_codec.h"

namespace {

#ifdef _WIN32
constexpr bool kNamesCaseBlind = true;
#else
constexpr bool kNamesCaseBlind = false;
#endif

TEST(Environment, AnEntrySetsTheNameItStartsWithBeforeItsEqualsSign) {
  const struct {
    const char* entry;
    bool sets;
  } cases[] = {
      {"PROMO_CONFIG_PASSWORD=s3cret", true},
      {"PROMO_CONFIG_PASSWORD=", true},
      {"Promo_Config_Password=s3cret", kNamesCaseBlind},
      {"PROMO_CONFIG_PASSWORDS=kept", false},
      {"PROMO_CONFIG_PASSWORD", false},
      {"PROMO_CONFIG=x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(services::EntrySets(c.entry, "PROMO_CONFIG_PASSWORD"), c.sets);
  }
}

TEST(Environment, EntriesWithoutDropsTheNamedSettingsAndNothingElse) {
  const std::vector<std::string> entries = {"HOME=/root", "HOMEPATH=/x", "XDG_DATA_HOME=/d", "PATH=/bin", "HOME"};
  EXPECT_EQ(services::EntriesWithout(entries, {"HOME", "XDG_DATA_HOME"}),
            (std::vector<std::string>{"HOMEPATH=/x", "PATH=/bin", "HOME"}));
  EXPECT_EQ(services::EntriesWithout(entries, {}), entries);
}

TEST(Environment, ASettingRemovedIsGoneFromTheBlockAndFromChildren) {
  const char* name = "PROMO_ENVIRONMENT_TEST_SETTING";
#ifdef _WIN32
  _putenv_s(name, "value");
#else
  setenv(name, "value", 1);
#endif
  ASSERT_NE(std::getenv(name), nullptr);
  services::RemoveEnvironmentSetting(name);
  EXPECT_EQ(std::getenv(name), nullptr);
  for (char** entry = services::EnvironmentEntries(); entry && *entry; ++entry)
    EXPECT_FALSE(services::EntrySets(*entry, name)) << *entry;
}

// A password setting spelt in other case is the same setting where names are
// case-blind: children never get it there.
TEST(Environment, ChildrenGetNoPasswordInAnyCaseTheSystemReadsAsItsName) {
#ifdef _WIN32
  _putenv_s("Promo_Config_Password", "s3cret");
#else
  setenv("Promo_Config_Password", "s3cret", 1);
#endif
  auto children = services::EnvironmentForChildren();
  services::RemoveEnvironmentSetting("Promo_Config_Password");
  bool given = std::any_of(children.begin(), children.end(),
                           [](const std::string& entry) { return entry.rfind("Promo_Config_Password=", 0) == 0; });
  EXPECT_EQ(given, !kNamesCaseBlind);
}

// A setting is read as UTF-8 whatever the system's code page: a Chinese path arrives
// whole (on Windows set through the wide interface, as Explorer and the shell do).
TEST(Environment, ASettingIsReadAsUtf8Text) {
  const char* name = "PROMO_ENVIRONMENT_TEXT_SETTING";
  const struct {
    const char* what;
    const char* value;
  } cases[] = {
      {"Chinese path", "C:\\users\\张三\\AppData\\Local\\浏览器\\chrome.exe"},
      {"plain", "/usr/bin/chromium"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    std::u16string wide = services::Utf8ToUtf16(c.value);
    ASSERT_TRUE(SetEnvironmentVariableW(L"PROMO_ENVIRONMENT_TEXT_SETTING", reinterpret_cast<const wchar_t*>(wide.c_str())));
#else
    setenv(name, c.value, 1);
#endif
    EXPECT_EQ(services::SettingText(name), std::optional<std::string>(c.value));
  }
  services::RemoveEnvironmentSetting(name);
#ifdef _WIN32
  SetEnvironmentVariableW(L"PROMO_ENVIRONMENT_TEXT_SETTING", nullptr);
#endif
  EXPECT_EQ(services::SettingText(name), std::nullopt);
}

}  // namespace
