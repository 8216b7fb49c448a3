// The enciphered configuration file "config.ini": five fields separated by "-".
#pragma once

#include <optional>
#include <string>

#include "services/bytes.h"

// The four fields the program reads; the fifth is reserved.
struct ConfigurationFields {
  std::string homepageUrl;
  std::string supportQq;
  std::string productName;
  std::string versionPath;
};

// The fields of deciphered file text: the bytes up to the first zero byte, split at
// every "-". Nothing unless that gives exactly five fields.
std::optional<ConfigurationFields> ConfigurationFromText(const services::Bytes& plainText);
// The fields of an enciphered file image; nothing when it does not decipher with the
// password or does not hold five fields.
std::optional<ConfigurationFields> DecipherConfiguration(const services::Bytes& file, const std::string& password);
