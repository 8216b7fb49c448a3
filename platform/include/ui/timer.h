// A form's timer, fired on the thread that built the form.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "win/user.h"

namespace ui {

class Timer {
 public:
  const std::string& Name() const { return name_; }
  // 0 stops; a positive period fires onTick that long after it was set, again and again.
  void SetPeriod(int ms);
  int Period() const;
  std::function<void()> onTick;

 private:
  explicit Timer(std::string name) : name_(std::move(name)) {}
  std::string name_;
  int period_ = 0;
  UINT_PTR id_ = 0;
  HWND owner_ = nullptr;
  friend class Form;
};

}  // namespace ui
