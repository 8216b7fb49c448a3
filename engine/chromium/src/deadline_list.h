// Work for the reader thread once its time has come: added from any thread, run by the
// reader at its tick, and all of it at once when Chromium has gone, so that whatever
// waits on it (a question's default answer, a load's end) is not left waiting.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace wkechromium {

class DeadlineList {
 public:
  using Clock = std::chrono::steady_clock;

  void Add(Clock::time_point when, std::function<void()> action);
  // Runs, in the order they were added, the actions whose time has come by `now`.
  // They run outside the lock (an action may add another, for a later tick); one that
  // throws is said (SayDropped) and the rest still run.
  void RunDue(Clock::time_point now);
  // Runs every action left, due or not, the same way.
  void RunAll();

 private:
  std::mutex lock;  // guards waiting
  std::vector<std::pair<Clock::time_point, std::function<void()>>> waiting;
};

}  // namespace wkechromium
