// Per-thread preparation of the user-interface thread.
#include "toolkit_thread.h"

#include "control_state.h"

namespace ui {

void PrepareToolkitThread() {
  RegisterToolkitClasses();
  thread_local bool prepared = false;
  if (prepared) return;
  prepared = true;
  // FIXME: initialise COM here (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) once
  // the platform's COM part is in the tree; the renderers need an apartment.
}

}  // namespace ui
