// The configuration cipher over Windows' BCrypt (layout and key derivation:
// cipher_layout.h), so that files written on either target open on the other.
#include <windows.h>

#include <bcrypt.h>

#include <cstring>

#include "../cipher_layout.h"
#include "services/bytes.h"
#include "services/cipher.h"
#include "system_function.h"

namespace services {
namespace {

// From the system folder only (system_function.h).
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptOpenAlgorithmProvider);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptCloseAlgorithmProvider);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptDeriveKeyPBKDF2);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptSetProperty);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptGenerateSymmetricKey);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptEncrypt);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptDecrypt);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptDestroyKey);
WIN32_SYSTEM_FUNCTION(L"bcrypt.dll", BCryptGenRandom);

using namespace cipher_layout;

bool Succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider, closed when the holder goes.
class Algorithm {
 public:
  Algorithm(const wchar_t* name, ULONG flags) {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, flags))) handle_ = nullptr;
  }
  ~Algorithm() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

struct Key {
  UCHAR bytes[kKeyBytes];
  ~Key() { SecureZeroMemory(bytes, sizeof bytes); }
};

bool DeriveKey(const std::string& password, const UCHAR* salt, Key& key) {
  Algorithm hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!hmac.get()) return false;
  // An empty password is a key of no bytes; BCrypt wants an address all the same.
  UCHAR none = 0;
  auto secret = password.empty() ? &none : reinterpret_cast<UCHAR*>(const_cast<char*>(password.data()));
  return Succeeded(BCryptDeriveKeyPBKDF2(hmac.get(), secret, static_cast<ULONG>(password.size()),
                                         const_cast<UCHAR*>(salt), kSaltBytes, kIterations, key.bytes, kKeyBytes,
                                         0));
}

// AES-256-GCM over the key; encrypts or decrypts body in place of out. The tag is
// written when encrypting and checked when decrypting.
bool RunGcm(bool encrypt, const Key& key, const UCHAR* nonce, const UCHAR* body, ULONG bodyBytes, UCHAR* out,
            UCHAR* tag) {
  Algorithm aes(BCRYPT_AES_ALGORITHM, 0);
  if (!aes.get()) return false;
  auto mode = const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM);
  if (!Succeeded(BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE, reinterpret_cast<UCHAR*>(mode),
                                   static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t)), 0)))
    return false;
  BCRYPT_KEY_HANDLE keyHandle = nullptr;
  if (!Succeeded(BCryptGenerateSymmetricKey(aes.get(), &keyHandle, nullptr, 0, const_cast<UCHAR*>(key.bytes),
                                            kKeyBytes, 0)))
    return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<UCHAR*>(nonce);
  info.cbNonce = kNonceBytes;
  info.pbTag = tag;
  info.cbTag = kTagBytes;
  // BCrypt wants addresses even for an empty body.
  UCHAR empty = 0;
  UCHAR* input = bodyBytes ? const_cast<UCHAR*>(body) : &empty;
  UCHAR* output = bodyBytes ? out : &empty;
  ULONG written = 0;
  NTSTATUS status = encrypt ? BCryptEncrypt(keyHandle, input, bodyBytes, &info, nullptr, 0, output, bodyBytes,
                                            &written, 0)
                            : BCryptDecrypt(keyHandle, input, bodyBytes, &info, nullptr, 0, output, bodyBytes,
                                            &written, 0);
  BCryptDestroyKey(keyHandle);
  return Succeeded(status) && written == bodyBytes;
}

}  // namespace

std::optional<Bytes> Encrypt(const Bytes& plainText, const std::string& password) {
  Bytes out(kOverheadBytes + plainText.size());
  UCHAR* salt = out.data();
  UCHAR* nonce = salt + kSaltBytes;
  UCHAR* body = nonce + kNonceBytes;
  if (!Succeeded(BCryptGenRandom(nullptr, salt, kSaltBytes + kNonceBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return std::nullopt;
  Key key;
  if (!DeriveKey(password, salt, key)) return std::nullopt;
  ULONG bodyBytes = static_cast<ULONG>(plainText.size());
  if (!RunGcm(true, key, nonce, plainText.data(), bodyBytes, body, body + bodyBytes)) return std::nullopt;
  return out;
}

std::optional<Bytes> Decrypt(const Bytes& cipherText, const std::string& password) {
  if (cipherText.size() < kOverheadBytes) return std::nullopt;
  const UCHAR* salt = cipherText.data();
  const UCHAR* nonce = salt + kSaltBytes;
  const UCHAR* body = nonce + kNonceBytes;
  ULONG bodyBytes = static_cast<ULONG>(cipherText.size() - kOverheadBytes);
  UCHAR tag[kTagBytes];
  std::memcpy(tag, body + bodyBytes, kTagBytes);
  Key key;
  if (!DeriveKey(password, salt, key)) return std::nullopt;
  Bytes plain(bodyBytes);
  // The tag is checked here; any change to salt, nonce, body or tag fails.
  if (!RunGcm(false, key, nonce, body, bodyBytes, plain.data(), tag)) {
    SecureZeroMemory(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace services
