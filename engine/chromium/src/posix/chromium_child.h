// What the Chromium child needs on Linux besides the shared part (chromium_process.h):
// its account, its profile's place and the reader of its standard error.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "account_pool.h"
#include "platform/unique_fd.h"
#include "profile_folders.h"

namespace wkechromium {

class ChromiumChild {
 protected:
  // True when Chromium runs as another account than the program.
  bool RunsAsOtherAccount() const { return accountUid != geteuid(); }
  // The reader of Chromium's standard error: keeps its last bytes, copies to `copy`;
  // both are closed when it ends.
  void ReadOutput(platform::UniqueFd said, platform::UniqueFd copy);
  // Starts that reader on the read end of Chromium's standard error (none: invalid).
  void StartOutputReader(platform::UniqueFd said, platform::UniqueFd copy);
  // Has it read to the end (the writers are gone) and waits for it.
  void StopOutputReader();
  // What it said, on one line and bounded; taken.
  std::string TakeSaid();

  platform::UniqueFd commandEnd;  // our ends of the pipe
  platform::UniqueFd replyEnd;
  uid_t accountUid = 0;
  gid_t accountGid = 0;
  AccountLease account;  // as root: the pool's account this program holds
  ProfilePlace profile;
  std::thread outputReader;
  std::atomic<bool> outputStop{false};
  std::mutex outputLock;  // guards output
  std::string output;
};

}  // namespace wkechromium
