// Per-thread preparation of the user-interface thread.
#include "toolkit_thread.h"

#include "control_state.h"
#include "win/com.h"

namespace ui {

void PrepareToolkitThread() {
  RegisterToolkitClasses();
  thread_local bool prepared = false;
  if (prepared) return;
  prepared = true;
  // The renderers of the browser host create COM objects on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

}  // namespace ui
