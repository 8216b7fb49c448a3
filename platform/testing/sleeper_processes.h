// Real processes under chosen executable names, for tests of the process list and
// termination: copies of /bin/sleep in a folder of the test's own. Every process
// started is killed and reaped when the set goes, so none outlives the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class SleeperProcesses {
 public:
  SleeperProcesses();  // in a fresh folder under /tmp, removed at the end
  ~SleeperProcesses();
  SleeperProcesses(const SleeperProcesses&) = delete;
  SleeperProcesses& operator=(const SleeperProcesses&) = delete;

  const std::string& Folder() const { return folder_; }

  // Starts a copy named exeName in the folder, sleeping for the given seconds, and
  // returns once the process runs that copy (its exe link names it); -1 when the
  // copy or the start failed.
  pid_t Start(const std::string& exeName, int seconds = 60);
  // The same, run as another account (the caller must be root); -1 when it failed.
  pid_t StartAs(const std::string& exeName, uid_t uid, gid_t gid, int seconds = 60);

  // Whether the process has not ended yet.
  bool Running(pid_t pid);
  // Waits for the process to end; the signal that ended it, or -1 when it exited.
  int Reap(pid_t pid);

 private:
  std::string folder_;
  std::vector<pid_t> started_;
};

}  // namespace testing_support
