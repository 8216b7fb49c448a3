#include "deadline_list.h"

#include "dropped_work.h"

namespace wkechromium {

namespace {

void RunEach(std::vector<std::function<void()>>& due) {
  for (auto& action : due) {
    try {
      action();
    } catch (...) {
      SayDropped("the rest of a deadline's work on the reader thread");
    }
  }
}

}  // namespace

void DeadlineList::Add(Clock::time_point when, std::function<void()> action) {
  std::lock_guard<std::mutex> hold(lock);
  waiting.emplace_back(when, std::move(action));
}

void DeadlineList::RunDue(Clock::time_point now) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->first <= now) {
        due.push_back(std::move(it->second));
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
  }
  RunEach(due);
}

void DeadlineList::RunAll() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& entry : waiting) due.push_back(std::move(entry.second));
    waiting.clear();
  }
  RunEach(due);
}

}  // namespace wkechromium
