// A timer's period, on the system's clock as the program clock asks (platform::SystemWaitMs).
#include "ui/timer.h"

#include <algorithm>

#include "platform/clock.h"

namespace ui {

void Timer::SetPeriod(int ms) {
  period_ = std::max(0, ms);
  if (!owner_) return;
  if (period_ == 0)
    KillTimer(owner_, id_);
  else
    SetTimer(owner_, id_, platform::SystemWaitMs(static_cast<uint64_t>(period_)), nullptr);
}

int Timer::Period() const { return period_; }

}  // namespace ui
