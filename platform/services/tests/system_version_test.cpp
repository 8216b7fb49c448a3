// Which systems the program's browsers still run on: Windows 10 and 11 (major version
// 10 for both), not 7, 8 or 8.1.
#include <gtest/gtest.h>

#include "services/system_version.h"

namespace {

TEST(SystemVersion, BrowsersRunFromWindowsTenOn) {
  const struct {
    const char* system;
    unsigned major, minor;
    bool run;
  } cases[] = {
      {"Windows 7", 6, 1, false}, {"Windows 8", 6, 2, false}, {"Windows 8.1", 6, 3, false},
      {"Windows 10 and 11", 10, 0, true}, {"a later one", 11, 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(services::BrowsersRunOnWindowsVersion(c.major, c.minor), c.run) << c.system;
}

// Linux, and Wine's prefix, which says Windows 10 unless told otherwise.
TEST(SystemVersion, ThisSystemRunsThem) { EXPECT_TRUE(services::BrowsersRunOnThisSystem()); }

}  // namespace
