// The update notice against a version file served by the test on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "app/update_check.h"
#include "platform/clock.h"
#include "services/process_end.h"
#include "shell_test_support.h"
#include "testing/local_http_server.h"

namespace {

using platform::testing::LocalHttpServer;

const std::string kNotice = "BOX 0|更新提示|发现新版本！请点击确定按钮进入新版本下载页面！\nRELEASED\n";

// Runs CheckForUpdate in a child against homepage (the version file is "ver.txt"),
// with a recording opener; answers the child's output and what the opener recorded.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::WithoutProxies();
    script_ = folder_.Path() + "/opener.sh";
    record_ = folder_.Path() + "/opened.txt";
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << record_ << ".tmp'\nmv '" << record_
                           << ".tmp' '" << record_ << "'\n";
    chmod(script_.c_str(), 0755);
  }

  testing_support::ChildResult Check(const std::string& homepage, bool scaledClock = false) {
    return testing_support::RunInChild([&] {
      if (scaledClock) platform::SetClockMode(platform::ClockMode::Scaled, 0.02);
      setenv("PROMO_BROWSER_OPENER", script_.c_str(), 1);
      shell_test::OpenerAsStartingAccount(folder_.Path());
      services::RegisterEndRoutine(shell_test::MarkedReleaseAppState);
      shell_test::ScriptMessageBoxes({});
      AppState.localVersion = "1";
      AppState.homepageUrl = homepage;
      AppState.versionPath = "ver.txt";
      CheckForUpdate();
      std::printf("GOES ON|%s\n", AppState.remoteVersion.c_str());
      std::fflush(stdout);
      _exit(0);
    });
  }

  // The opener runs beside the ending program; its record is waited for, boundedly.
  std::string Opened() {
    for (int i = 0; i < 5000 && access(record_.c_str(), F_OK) != 0; ++i) usleep(1000);
    std::ifstream file(record_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  shell_test::TempFolder folder_;
  std::string script_, record_;
};

TEST_F(UpdateCheck, VersionTexts) {
  struct Case {
    platform::testing::CannedResponse response;
    bool notice;
    std::string remote;  // AppState.remoteVersion when the program goes on
  } cases[] = {
      {{200, "1", ""}, false, "1"},
      {{200, "", ""}, false, ""},
      {{200, std::string("1\0old", 5), ""}, false, "1"},
      {{404, "1", ""}, false, ""},
      {{503, "2", ""}, false, ""},
      {{200, "2", ""}, true, ""},
      {{200, "0", ""}, true, ""},
      {{200, "1\r\n", ""}, true, ""},
      {{200, "1\n", ""}, true, ""},
      {{200, " 1", ""}, true, ""},
  };
  for (const Case& c : cases) {
    LocalHttpServer server;
    server.Set("/ver.txt", c.response);
    unlink(record_.c_str());
    auto result = Check(server.Url("/"));
    std::string what = "body \"" + c.response.body + "\" status " + std::to_string(c.response.status);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << what;
    EXPECT_EQ(server.Connections(), 1) << what;
    if (c.notice) {
      EXPECT_EQ(result.output, kNotice) << what;
      EXPECT_EQ(Opened(), "1|" + server.Url("/") + "\n") << what;  // the homepage, not the version file
    } else {
      EXPECT_EQ(result.output, "GOES ON|" + c.remote + "\n") << what;
    }
  }
}

TEST_F(UpdateCheck, UnreachableWebsiteGoesOn) {
  int port = platform::testing::UnusedLocalPort();
  auto result = Check("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(result.output, "GOES ON|\n");
}

// The fetch's time-out is program time; a scaled clock keeps it short.
TEST_F(UpdateCheck, SilentWebsiteGoesOnAfterTheTimeOut) {
  LocalHttpServer server(LocalHttpServer::Mode::Silent);
  auto result = Check(server.Url("/"), true);
  EXPECT_EQ(result.output, "GOES ON|\n");
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
