// Linux keeps no secret for the user: the configuration password stays the
// operator's setting there.
#include "services/user_secrets.h"

namespace services {

bool CanKeepUserSecrets() { return false; }
bool KeepUserSecret(const std::string&, const std::string&, const std::string&) { return false; }
std::optional<std::string> KeptUserSecret(const std::string&, const std::string&) { return std::nullopt; }
void ForgetUserSecret(const std::string&, const std::string&) {}

}  // namespace services
