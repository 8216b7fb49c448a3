// Runs a piece of a test in a forked child, for behaviour that ends the process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>
#include <cstdio>
#include <functional>
#include <string>

namespace testing_support {

struct ChildResult {
  bool exited = false;    // left through exit or _exit
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, when not exited
  std::string output;     // standard output and standard error, interleaved
};

// The child runs body with its output captured; a body that returns exits with 99.
// A child still running after limitSeconds is killed (signal SIGKILL, output so far).
inline ChildResult RunInChild(const std::function<void()>& body, int limitSeconds = 30) {
  int pipeFds[2];
  ChildResult result;
  if (pipe(pipeFds) != 0) return result;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[1]);
    body();
    std::fflush(nullptr);
    _exit(99);
  }
  close(pipeFds[1]);
  // <chrono> is avoided: it does not compile for a GBK execution character set.
  auto nowMs = [] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  };
  long long deadline = nowMs() + limitSeconds * 1000LL;
  char buffer[4096];
  for (;;) {
    long long left = deadline - nowMs();
    if (left <= 0) {
      kill(child, SIGKILL);
      break;
    }
    pollfd fd{pipeFds[0], POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace testing_support
