// config.ini as the program reads it: deciphered with the password setting, then
// split into its fields. The first byte chooses what the rest is:
//   0  a file image, deciphered and split as ReadConfiguration does;
//   1  deciphered text, split directly (the fast path to the splitting);
//   2  plain text that is enciphered, deciphered again and then tampered with.
// The fuzz build derives keys in one round (see platform/services/cipher.cpp); the
// replay test uses the real derivation, under which the committed file images were
// made.
#include <cstdlib>
#include <string>

#include "app/config_file.h"
#include "fuzz_check.h"
#include "promo/settings.h"
#include "services/bytes.h"
#include "services/cipher.h"

namespace {

constexpr size_t kFieldCount = 5;
constexpr size_t kRoundTripLimit = 512;

std::string UpToZero(const services::Bytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find('\0'));
}

// The splitting's promises: five fields exactly when the text before the first zero
// byte holds four dashes, and the fields are that text's pieces, in order.
void CheckFields(const services::Bytes& plain, const std::optional<ConfigurationFields>& fields) {
  std::string text = UpToZero(plain);
  size_t dashes = 0;
  for (char c : text) dashes += c == '-';
  FUZZ_CHECK(fields.has_value() == (dashes + 1 == kFieldCount));
  if (!fields) return;
  std::string joined = fields->homepageUrl + "-" + fields->supportQq + "-" + fields->productName + "-" +
                       fields->versionPath + "-";
  FUZZ_CHECK(text.compare(0, joined.size(), joined) == 0);
  FUZZ_CHECK(text.find('-', joined.size()) == std::string::npos);
}

void FileImage(const services::Bytes& file) {
  std::optional<ConfigurationFields> fields = DecipherConfiguration(file, settings::ConfigPassword());
  if (!fields) return;
  // Deciphering again only for the rare image that deciphers.
  std::optional<services::Bytes> plain = services::Decrypt(file, settings::ConfigPassword());
  FUZZ_CHECK(plain.has_value());
  CheckFields(*plain, fields);
}

void RoundTrip(const services::Bytes& plain, uint32_t where) {
  const std::string password = settings::ConfigPassword();
  std::optional<services::Bytes> file = services::Encrypt(plain, password);
  FUZZ_CHECK(file.has_value());
  std::optional<services::Bytes> back = services::Decrypt(*file, password);
  FUZZ_CHECK(back && *back == plain);
  CheckFields(plain, ConfigurationFromText(*back));
  // Any change of any byte, or a missing last byte, is refused.
  services::Bytes tampered = *file;
  if (where & 1) {
    tampered.pop_back();
  } else {
    tampered[(where >> 8) % tampered.size()] ^= static_cast<uint8_t>(1u << ((where >> 1) & 7));
  }
  FUZZ_CHECK(!services::Decrypt(tampered, password));
  FUZZ_CHECK(!DecipherConfiguration(tampered, password));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The setting is read once; an operator's own password would not fit the corpus.
  setenv("PROMO_CONFIG_PASSWORD", "fuzz-corpus-password", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  uint8_t mode = input.Byte() % 3;
  if (mode == 2) {
    uint32_t where = input.U32();
    if (input.Left() > kRoundTripLimit) return -1;  // not kept in the corpus
    RoundTrip(services::Bytes(input.Rest(), input.Rest() + input.Left()), where);
    return 0;
  }
  services::Bytes rest(input.Rest(), input.Rest() + input.Left());
  if (mode == 0) {
    FileImage(rest);
  } else {
    CheckFields(rest, ConfigurationFromText(rest));
  }
  return 0;
}
