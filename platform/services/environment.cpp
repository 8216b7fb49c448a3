// What children inherit of the environment (both targets).
#include "services/environment.h"

namespace services {
namespace {

constexpr const char* kSecretSetting = "PROMO_CONFIG_PASSWORD";

}  // namespace

std::vector<std::string> EntriesWithout(std::vector<std::string> entries, std::initializer_list<const char*> names) {
  std::vector<std::string> kept;
  for (auto& entry : entries) {
    bool named = false;
    for (const char* name : names) named = named || EntrySets(entry.c_str(), name);
    if (!named) kept.push_back(std::move(entry));
  }
  return kept;
}

std::vector<std::string> EnvironmentForChildren() {
  std::vector<std::string> entries;
  for (char** entry = EnvironmentEntries(); entry && *entry; ++entry) entries.emplace_back(*entry);
  return EntriesWithout(std::move(entries), {kSecretSetting});
}

}  // namespace services
