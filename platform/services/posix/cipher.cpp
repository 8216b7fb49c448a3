// The configuration cipher over OpenSSL (layout and key derivation: cipher_layout.h).
// A fresh random salt and nonce are drawn for every encryption.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "../cipher_layout.h"
#include "services/bytes.h"
#include "services/cipher.h"

namespace services {
namespace {

using namespace cipher_layout;

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

struct Key {
  uint8_t bytes[kKeyBytes];
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool DeriveKey(const std::string& password, const uint8_t* salt, Key& key) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, kSaltBytes,
                           static_cast<int>(kIterations),
                           EVP_sha256(), kKeyBytes, key.bytes) == 1;
}

}  // namespace

std::optional<Bytes> Encrypt(const Bytes& plainText, const std::string& password) {
  Bytes out(kSaltBytes + kNonceBytes + plainText.size() + kTagBytes);
  uint8_t* salt = out.data();
  uint8_t* nonce = salt + kSaltBytes;
  uint8_t* body = nonce + kNonceBytes;
  if (RAND_bytes(salt, kSaltBytes) != 1 || RAND_bytes(nonce, kNonceBytes) != 1) return std::nullopt;
  Key key;
  if (!DeriveKey(password, salt, key)) return std::nullopt;
  Context context(EVP_CIPHER_CTX_new());
  int written = 0;
  int total = 0;
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes, nonce) != 1)
    return std::nullopt;
  if (!plainText.empty()) {
    if (EVP_EncryptUpdate(context.get(), body, &written, plainText.data(), static_cast<int>(plainText.size())) != 1)
      return std::nullopt;
    total = written;
  }
  if (EVP_EncryptFinal_ex(context.get(), body + total, &written) != 1) return std::nullopt;
  total += written;
  if (static_cast<size_t>(total) != plainText.size()) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + total) != 1) return std::nullopt;
  return out;
}

std::optional<Bytes> Decrypt(const Bytes& cipherText, const std::string& password) {
  if (cipherText.size() < kSaltBytes + kNonceBytes + kTagBytes) return std::nullopt;
  const uint8_t* salt = cipherText.data();
  const uint8_t* nonce = salt + kSaltBytes;
  const uint8_t* body = nonce + kNonceBytes;
  size_t bodyBytes = cipherText.size() - kSaltBytes - kNonceBytes - kTagBytes;
  Bytes tag(body + bodyBytes, body + bodyBytes + kTagBytes);
  Key key;
  if (!DeriveKey(password, salt, key)) return std::nullopt;
  Context context(EVP_CIPHER_CTX_new());
  Bytes plain(bodyBytes);
  int written = 0;
  int total = 0;
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes, nonce) != 1)
    return std::nullopt;
  if (bodyBytes > 0) {
    if (EVP_DecryptUpdate(context.get(), plain.data(), &written, body, static_cast<int>(bodyBytes)) != 1)
      return std::nullopt;
    total = written;
  }
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1) return std::nullopt;
  // The tag is checked here; any change to salt, nonce, body or tag fails.
  uint8_t finalBlock[16];  // GCM produces nothing more at the end; the buffer keeps the call well-defined
  if (EVP_DecryptFinal_ex(context.get(), finalBlock, &written) != 1 || written != 0 ||
      static_cast<size_t>(total) != bodyBytes) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace services
