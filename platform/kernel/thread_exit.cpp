#include "kernel/thread_exit.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Handlers {
  std::mutex lock;
  std::vector<ThreadExitHandler> list;
};

Handlers& All() {
  static Handlers* handlers = new Handlers;
  return *handlers;
}

}  // namespace

void AtThreadExit(ThreadExitHandler handler) {
  Handlers& handlers = All();
  std::lock_guard<std::mutex> guard(handlers.lock);
  if (std::find(handlers.list.begin(), handlers.list.end(), handler) == handlers.list.end())
    handlers.list.push_back(handler);
}

void RunThreadExitHandlers() {
  std::vector<ThreadExitHandler> copy;
  {
    Handlers& handlers = All();
    std::lock_guard<std::mutex> guard(handlers.lock);
    copy = handlers.list;
  }
  for (ThreadExitHandler handler : copy) handler();
}

}  // namespace platform
