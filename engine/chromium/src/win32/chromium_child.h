// What the Chromium child needs on Windows besides the shared part (chromium_process.h):
// the job that ends it with the program, its process and its output.
#pragma once

#include <memory>
#include <string>

namespace wkechromium {

class ChildOutput;

class ChromiumChild {
 protected:
  void* job = nullptr;
  void* processHandle = nullptr;
  // The pipe's handles as the C run-time's fds are spelt: the command end goes with
  // the channel's close, the reply end with Stop.
  int commandFd = -1;
  int replyFd = -1;
  std::shared_ptr<ChildOutput> output;
};

// The Chromium to start when PROMO_CHROMIUM names none: Edge or Chrome as the machine's
// App Paths registry keys give them (both registry views), else from their usual
// install folders. Empty when none is found.
std::string InstalledChromium();

}  // namespace wkechromium
