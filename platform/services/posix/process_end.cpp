// The end signals and core files (Linux).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "services/process_end.h"

namespace services {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  unsigned char number = static_cast<unsigned char>(signal);
  int saved = errno;
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &number, 1);
  errno = saved;
}

// The clean-ups run on an ordinary thread, not inside the handler, since they free
// memory, reap processes and remove folders.
void WatchEndSignals() {
  unsigned char number = 0;
  while (read(signalPipe[0], &number, 1) < 0 && errno == EINTR) {
  }
  RunEndCleanups();
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);
}

}  // namespace

void CatchEndSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(signalPipe, O_CLOEXEC) != 0) return;
    std::thread(WatchEndSignals).detach();
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kEndSignals) sigaction(s, &action, nullptr);
  });
}

void DisableCoreDumps() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace services
