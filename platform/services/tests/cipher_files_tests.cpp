// The configuration cipher and whole-file reading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "child_process.h"
#include "services/services.h"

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

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/services-files-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::string folder_;
};

TEST_F(TempFolder, ReadWholeFileGivesEveryByteOrNothing) {
  Bytes content(40000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
  auto read = services::ReadWholeFile(Write("data.bin", content));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, content);

  auto empty = services::ReadWholeFile(Write("empty.bin", {}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  EXPECT_FALSE(services::ReadWholeFile(folder_ + "/missing.bin"));
  EXPECT_FALSE(services::ReadWholeFile(folder_));  // a folder is no file
}

// A named pipe without a writer would block a plain open for ever.
TEST_F(TempFolder, ReadWholeFileRefusesAPipeAtOnce) {
  std::string pipePath = folder_ + "/pipe";
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  auto result = testing_support::RunInChild(
      [&] {
        std::printf("%s\n", services::ReadWholeFile(pipePath) ? "READ" : "REFUSED");
        std::fflush(stdout);
        _exit(0);
      },
      10);
  EXPECT_TRUE(result.exited) << "the read blocked";
  EXPECT_EQ(result.output, "REFUSED\n");
}

}  // namespace
