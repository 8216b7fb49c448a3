#include "virtual_clock_fixture.h"

#include "win/windows.h"

namespace platform::testing {
namespace {

constexpr uint64_t kPollSliceMs = 20;

}  // namespace

void DrainMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpMessagesUntil(const std::function<bool()>& done, uint64_t limitMs, HANDLE wakeOn) {
  uint64_t deadline = ClockNowMs() + limitMs;
  for (;;) {
    DrainMessages();
    if (done()) return true;
    uint64_t now = ClockNowMs();
    if (now >= deadline) {
      ADD_FAILURE() << "the awaited event did not come within " << limitMs << " ms of program time";
      return false;
    }
    // What is awaited may change without a message (pixels another thread puts on the
    // screen), so it is looked at again every slice even when nothing arrives.
    uint64_t slice = deadline - now < kPollSliceMs ? deadline - now : kPollSliceMs;
    MsgWaitForMultipleObjects(wakeOn ? 1 : 0, wakeOn ? &wakeOn : nullptr, FALSE, static_cast<DWORD>(slice), QS_ALLINPUT);
  }
}

}  // namespace platform::testing
