// The file, after decryption, is GBK text up to its first zero byte, split at every
// "-" with nothing trimmed. A "-" as the last character leaves an empty fifth field,
// and that field counts: the fifth field is reserved and never read, so
// "<homepage>-<qq>-<product>-<version path>-" is a valid file.
#include "app/config_file.h"

#include <vector>

#include "services/cipher.h"

namespace {

constexpr size_t kFieldCount = 5;

std::string TextUpToZero(const services::Bytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find('\0'));
}

std::vector<std::string> SplitAtDashes(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t dash = text.find('-', start);
    fields.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) return fields;
    start = dash + 1;
  }
}

}  // namespace

std::optional<ConfigurationFields> ConfigurationFromText(const services::Bytes& plainText) {
  std::vector<std::string> fields = SplitAtDashes(TextUpToZero(plainText));
  if (fields.size() != kFieldCount) return std::nullopt;
  return ConfigurationFields{fields[0], fields[1], fields[2], fields[3]};
}

std::optional<ConfigurationFields> DecipherConfiguration(const services::Bytes& file, const std::string& password) {
  auto plain = services::Decrypt(file, password);
  if (!plain) return std::nullopt;
  return ConfigurationFromText(*plain);
}
