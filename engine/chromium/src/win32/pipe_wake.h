// How Close wakes the DevTools pipe on Windows: an event that ends a pending read or write.
#pragma once

namespace wkechromium {

struct PipeWake {
  void* cancelEvent = nullptr;  // set by Close
};

}  // namespace wkechromium
