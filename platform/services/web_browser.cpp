// The default web browser: the opener program (xdg-open, or the program named by the
// setting PROMO_BROWSER_OPENER) is started directly with the address as its one
// argument, never through a shell, so no character of the address can become a
// command. The opener is not waited for; a detached thread reaps it.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "services/services.h"
#include "text_codec.h"

namespace services {

bool OpenInDefaultBrowser(const std::string& url) {
  const char* configured = std::getenv("PROMO_BROWSER_OPENER");
  std::string opener = configured && *configured ? configured : "xdg-open";
  // Addresses are program text; the opener speaks UTF-8.
  auto converted = GbkToUtf8(url);
  std::string address = converted ? *converted : url;
  // No address begins with "-"; such a text would be read as one of the opener's options.
  // An empty address is handed on as it is.
  if (!address.empty() && address[0] == '-') return false;
  char* argv[] = {opener.data(), address.data(), nullptr};
  // The opener (and the browser it starts) gets no secret of this program.
  std::vector<std::string> environment = EnvironmentForChildren();
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace services
