// The configuration cipher, on both targets: OpenSSL on Linux, BCrypt on Windows.
// Files written by either side open on the other (fixtures/ holds one of each,
// written by config_writer on each target).
#include <gtest/gtest.h>

#include <string>

#include "services/bytes.h"
#include "services/cipher.h"
#include "services/files.h"

using services::Bytes;

namespace {

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

constexpr size_t kOverhead = 16 + 12 + 16;  // salt, nonce, tag

TEST(Cipher, RoundTripsEveryKindOfPlainText) {
  const std::string gbk = "\xB2\xE2\xCA\xD4-\xC3\xFB\xB3\xC6\r\n";  // GBK text with a line end
  const Bytes withZero = {'a', 0, 'b', 0xff, 0};
  const Bytes big(100000, 0x5a);
  for (const Bytes& plain : {Bytes{}, B("x"), B(gbk), withZero, big}) {
    auto cipher = services::Encrypt(plain, "pass-word");
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), plain.size() + kOverhead);
    auto back = services::Decrypt(*cipher, "pass-word");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);
  }
}

TEST(Cipher, FreshSaltAndNonceEveryTime) {
  auto first = services::Encrypt(B("same text"), "pw");
  auto second = services::Encrypt(B("same text"), "pw");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_NE(Bytes(first->begin(), first->begin() + 28), Bytes(second->begin(), second->begin() + 28));
}

TEST(Cipher, PlainTextDoesNotShowInTheCipherText) {
  const std::string plain = "http://vendor.example/-12345-Product-ver.txt-x";
  auto cipher = services::Encrypt(B(plain), "pw");
  ASSERT_TRUE(cipher);
  std::string asText(cipher->begin(), cipher->end());
  EXPECT_EQ(asText.find("vendor"), std::string::npos);
  EXPECT_EQ(asText.find("Product"), std::string::npos);
}

TEST(Cipher, AnyDamageOrWrongPasswordGivesNothing) {
  const std::string password = "Ab3dE6gH9";
  auto cipher = services::Encrypt(B("http://a.example/-1-P-v.txt-"), password);
  ASSERT_TRUE(cipher);
  EXPECT_FALSE(services::Decrypt(*cipher, "Ab3dE6gH8"));
  EXPECT_FALSE(services::Decrypt(*cipher, ""));
  // One flipped bit in each part and at each border: salt, nonce, body, tag.
  const size_t last = cipher->size() - 1;
  for (size_t position : {size_t{0}, size_t{15}, size_t{16}, size_t{27}, size_t{28}, last / 2 + 14, last - 16,
                          last - 15, last}) {
    Bytes damaged = *cipher;
    damaged[position] ^= 0x01;
    EXPECT_FALSE(services::Decrypt(damaged, password)) << "bit flipped at " << position;
  }
  for (size_t length : {size_t{0}, size_t{1}, kOverhead - 1, cipher->size() - 1}) {
    Bytes truncated(cipher->begin(), cipher->begin() + length);
    EXPECT_FALSE(services::Decrypt(truncated, password)) << "truncated to " << length;
  }
  Bytes extended = *cipher;
  extended.push_back(0);
  EXPECT_FALSE(services::Decrypt(extended, password));
}

TEST(Cipher, FilesOfEitherTargetOpenOnThisOne) {
  // "http://vendor.example/-12345-推广助手-ver.txt-x" with the product name in GBK
  const std::string expected = "http://vendor.example/-12345-\xCD\xC6\xB9\xE3\xD6\xFA\xCA\xD6-ver.txt-x";
  for (const char* name : {"written-on-linux.ini", "written-on-windows.ini"}) {
    SCOPED_TRACE(name);
    auto file = services::ReadWholeFile(std::string(SERVICES_FIXTURES) + "/" + name);
    ASSERT_TRUE(file);
    auto plain = services::Decrypt(*file, "interop-pw");
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), expected);
    EXPECT_FALSE(services::Decrypt(*file, "interop-pv"));
  }
}

}  // namespace
