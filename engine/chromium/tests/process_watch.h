// The processes of this machine as /proc shows them, to find the Chromium a program
// started and to see that nothing of it is left.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace process_watch {

struct ProcessInfo {
  pid_t pid;
  pid_t parent;
  pid_t group;
  char state;
  std::string name;
};

std::vector<ProcessInfo> Processes();
// Live (not zombie) processes of the group, or descended from `root`.
std::vector<ProcessInfo> Living(pid_t root, pid_t group);
// The live Chromium child of `parent`, 0 when there is none.
pid_t ChromiumChildOf(pid_t parent);
std::string Describe(const std::vector<ProcessInfo>& list);

}  // namespace process_watch
