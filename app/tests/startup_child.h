// Start-up as the program entry runs it, in a child process (start-up may end the
// program): in a folder of its own holding config.ini, with the scripted engine, the
// headless screen and the orderly end marked, against a local HTTP server named by
// the configuration. The child says on standard output what start-up showed and left:
//
//   LOGIN PAGE LOADING|<0/1>           at every message box, then the box:
//   BOX <flags>|<title>|<text>
//   CAPTIONS|<form>|<logo label>       once the main window is built
//   PAUSED|<0/1>
//   LOCAL VERSION|<version>
//   LOGIN PAGE REQUESTED|<0/1>
//   HOOK RECORDED|<0/1>
//   LOGIN TIMER|<period>
//   FIRST TICK AFTER|<ms>              program time from the window to the login timer's first
//                                      tick (NO TICK when none came)
//   RELEASED                           when the orderly end ran
#pragma once

#include <deque>
#include <string>

#include "platform/clock.h"
#include "platform/services/tests/child_process.h"
#include "shell_test_support.h"
#include "testing/local_http_server.h"

namespace shell_test {

struct StartupRun {
  platform::ClockMode clock = platform::ClockMode::Virtual;
  double clockScale = 1;
  // Answers of the message boxes in turn; then IDOK for OK boxes and IDNO for questions.
  std::deque<int> answers;
  int limitSeconds = 30;
};

class StartupChild {
 public:
  const std::string& Product() const { return product_; }
  const std::string& Folder() const { return folder_.Path(); }
  // config.ini in the folder, enciphered from plain.
  void WriteConfiguration(const std::string& plain) const;
  // A configuration naming the product and the version file ver.txt on server.
  std::string ValidConfiguration(const platform::testing::LocalHttpServer& server) const;
  testing_support::ChildResult Run(const StartupRun& run) const;

 private:
  TempFolder folder_;
  std::string product_ = "Product" + std::to_string(getpid());
};

}  // namespace shell_test
