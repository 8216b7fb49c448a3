// The configuration cipher: authenticated, its key derived from the password.
#pragma once

#include <optional>
#include <string>

#include "services/bytes.h"

namespace services {

// Decrypt answers nothing on any failure: wrong password, damaged or truncated data.
std::optional<Bytes> Decrypt(const Bytes& cipherText, const std::string& password);
std::optional<Bytes> Encrypt(const Bytes& plainText, const std::string& password);

}  // namespace services
