#include "process_watch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace process_watch {

std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> all;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string line;
    if (!std::getline(file, line)) continue;
    size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    ProcessInfo p{};
    p.pid = std::stoi(line.substr(0, open));
    p.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    rest >> p.state >> p.parent >> p.group;
    all.push_back(p);
  }
  return all;
}

std::vector<ProcessInfo> Living(pid_t root, pid_t group) {
  auto all = Processes();
  std::vector<pid_t> family = {root};
  for (size_t grew = 1; grew;) {
    grew = 0;
    for (const auto& p : all)
      if (std::find(family.begin(), family.end(), p.parent) != family.end() &&
          std::find(family.begin(), family.end(), p.pid) == family.end())
        family.push_back(p.pid), ++grew;
  }
  std::vector<ProcessInfo> out;
  for (const auto& p : all) {
    if (p.state == 'Z' || p.pid == root) continue;
    bool inFamily = std::find(family.begin(), family.end(), p.pid) != family.end();
    if (inFamily || (group > 0 && p.group == group)) out.push_back(p);
  }
  return out;
}

pid_t ChromiumChildOf(pid_t parent) {
  for (const auto& p : Processes())
    if (p.parent == parent && p.state != 'Z' && p.name.find("chrom") != std::string::npos) return p.pid;
  return 0;
}

std::string Describe(const std::vector<ProcessInfo>& list) {
  std::string s;
  for (const auto& p : list) s += std::to_string(p.pid) + " " + p.name + " (" + p.state + ")\n";
  return s;
}

}  // namespace process_watch
