// Deadlines a test runs by hand: the parts of a view put their later work here, and
// the test decides when its time has come.
#pragma once

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "page_host.h"

class ManualDeadlines : public wkechromium::Deadlines {
 public:
  void AddDeadline(std::chrono::steady_clock::time_point, std::function<void()> action) override {
    waiting.push_back(std::move(action));
  }
  size_t Waiting() const { return waiting.size(); }
  // Runs every deadline set so far (not those their work sets).
  void RunAll() {
    std::vector<std::function<void()>> due;
    due.swap(waiting);
    for (auto& action : due) action();
  }

 private:
  std::vector<std::function<void()>> waiting;
};
