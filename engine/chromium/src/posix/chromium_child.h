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

namespace wkechromium {

class ChromiumChild {
 protected:
  // True when Chromium runs as another account than the program.
  bool RunsAsOtherAccount() const { return accountUid != geteuid(); }
  // The reader of Chromium's standard error: keeps its last bytes, copies to copyFd.
  void ReadOutput(int fd, int copyFd);
  // What it said, on one line and bounded; taken.
  std::string TakeSaid();

  uid_t accountUid = 0;
  gid_t accountGid = 0;
  AccountLease account;  // as root: the pool's account this program holds
  std::string profileRoot;  // the folder that holds the base
  bool profileRootFresh = false;  // made for this program (mkdtemp): removed at the end
  std::string profileName;  // the profile's name inside the base
  std::thread outputReader;
  std::atomic<bool> outputStop{false};
  std::mutex outputLock;  // guards output
  std::string output;
};

// The folder that holds the profiles of an account: in the program's XDG_RUNTIME_DIR or
// root's run folder (with neither, in a fresh folder of the temporary folder, which this
// names with its pattern).
std::string ProfileBase(uid_t uid);

}  // namespace wkechromium
