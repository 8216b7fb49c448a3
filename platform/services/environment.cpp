// What children inherit of the environment (both targets).
#include "services/environment.h"

namespace services {
namespace {

constexpr const char* kSecretSettings[] = {"PROMO_CONFIG_PASSWORD"};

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
  std::vector<std::string> out;
  for (char** entry = EnvironmentEntries(); entry && *entry; ++entry) {
    bool secret = false;
    for (const char* name : kSecretSettings) secret = secret || EntrySets(*entry, name);
    if (!secret) out.emplace_back(*entry);
  }
  return out;
}

}  // namespace services
