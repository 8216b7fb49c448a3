// The configuration file's layout and key derivation, shared by the cipher's two sides
// (OpenSSL on Linux, BCrypt on Windows), so that their files are one format:
//   salt (16 bytes) | nonce (12 bytes) | cipher text (as long as the plain text) | tag (16 bytes)
// AES-256-GCM under a key derived from the password with PBKDF2-HMAC-SHA256.
#pragma once

#include <cstddef>

namespace services::cipher_layout {

constexpr size_t kSaltBytes = 16;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr size_t kKeyBytes = 32;
constexpr size_t kOverheadBytes = kSaltBytes + kNonceBytes + kTagBytes;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzz build derives keys in one round, so that a fuzzer tries thousands of files
// a second instead of a few; the layout and every check stay the same.
constexpr unsigned kIterations = 1;
#else
constexpr unsigned kIterations = 100000;
#endif

}  // namespace services::cipher_layout
