// Clean-ups at every end of the process, and what children inherit (both targets).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "services/environment.h"
#include "services/services.h"

namespace services {
namespace {

// Never destroyed: clean-ups may be asked for while static objects go away.
std::mutex& CleanupLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<void (*)()>& Cleanups() {
  static auto* list = new std::vector<void (*)()>;
  return *list;
}

constexpr const char* kSecretSettings[] = {"PROMO_CONFIG_PASSWORD"};

}  // namespace

std::vector<std::string> EnvironmentForChildren() {
  std::vector<std::string> out;
  for (char** entry = EnvironmentEntries(); entry && *entry; ++entry) {
    bool secret = false;
    for (const char* name : kSecretSettings) secret = secret || EntrySets(*entry, name);
    if (!secret) out.emplace_back(*entry);
  }
  return out;
}

void RunEndCleanups() {
  std::vector<void (*)()> due;
  {
    std::lock_guard<std::mutex> hold(CleanupLock());
    due.swap(Cleanups());
  }
  for (auto cleanup : due) cleanup();
}

void AddEndCleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> hold(CleanupLock());
  auto& list = Cleanups();
  if (std::find(list.begin(), list.end(), cleanup) == list.end()) list.push_back(cleanup);
}

void RemoveEndCleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> hold(CleanupLock());
  auto& list = Cleanups();
  list.erase(std::remove(list.begin(), list.end(), cleanup), list.end());
}

}  // namespace services
