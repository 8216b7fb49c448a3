// Power requests. The stand-in keeps each thread's state as Windows does; Linux is
// asked for nothing.
// FIXME: hold a sleep inhibitor of the desktop's session while ES_SYSTEM_REQUIRED is set.
#include "win/kernel.h"

namespace {

constexpr EXECUTION_STATE kKnownFlags = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;

thread_local EXECUTION_STATE threadState = ES_CONTINUOUS;

}  // namespace

EXECUTION_STATE WINAPI SetThreadExecutionState(EXECUTION_STATE flags) {
  if (flags & ~kKnownFlags) return 0;
  // Away mode is a lasting request only.
  if ((flags & ES_AWAYMODE_REQUIRED) && !(flags & ES_CONTINUOUS)) return 0;
  EXECUTION_STATE previous = threadState;
  if (flags & ES_CONTINUOUS) threadState = flags;
  return previous;
}
