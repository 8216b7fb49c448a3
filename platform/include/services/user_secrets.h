// Secrets kept for the user's account: on Windows protected with DPAPI in the user's
// scope (only this account on this machine can read them back) in a file under
// %APPDATA%\<product>\. Linux keeps none: there the secrets stay the operator's
// settings.
#pragma once

#include <optional>
#include <string>

namespace services {

// Whether this system keeps secrets for the user at all.
bool CanKeepUserSecrets();
// Product and name in program text; the secret is bytes. False when it could not be
// kept.
bool KeepUserSecret(const std::string& product, const std::string& name, const std::string& secret);
// The secret kept under that name; nothing when none is kept or it cannot be read
// back (another account, another machine, a damaged file).
std::optional<std::string> KeptUserSecret(const std::string& product, const std::string& name);
void ForgetUserSecret(const std::string& product, const std::string& name);

}  // namespace services
