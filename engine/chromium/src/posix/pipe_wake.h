// How Close wakes the DevTools pipe's reader on Linux: a pipe of its own the reader polls.
#pragma once

namespace wkechromium {

struct PipeWake {
  int fds[2] = {-1, -1};
};

}  // namespace wkechromium
