// What a view's parts need of the engine that holds them, and nothing more: work after
// a deadline on the reader thread, and the view a new window's page goes to. The parts
// depend on these, never on the engine class.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "wke.h"

namespace wkechromium {

class Deadlines {
 public:
  // Runs `action` on the reader thread once `when` has passed, or at Chromium's end.
  virtual void AddDeadline(std::chrono::steady_clock::time_point when, std::function<void()> action) = 0;

  void After(int delayMs, std::function<void()> action) {
    AddDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(action));
  }

 protected:
  ~Deadlines() = default;
};

class PageHost : public Deadlines {
 public:
  // Loads `url` in the view `handle` names; nothing when it names none of the engine's.
  virtual void OpenInView(wkeWebView handle, const std::string& url) = 0;

 protected:
  ~PageHost() = default;
};

}  // namespace wkechromium
