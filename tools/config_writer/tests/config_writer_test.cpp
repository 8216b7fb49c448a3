// The vendor's writer, run as the vendor runs it, in a folder of the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/services/tests/child_process.h"
#include "services/bytes.h"
#include "services/cipher.h"
#include "services/files.h"

namespace {

// One password, used both to write the file and to decrypt it again in every test.
constexpr char kPassword[] = "Tq4Wz8Kp2";

// Each test runs in a fresh temporary folder, which TearDown removes.
class ConfigWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array; it returns
    // null on failure.
    char pattern[] = "/tmp/config-writer-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // Runs the writer in the test's folder; password empty: the setting is not given.
  testing_support::ChildResult Run(const std::vector<std::string>& arguments, const std::string& password) {
    // In the child process, the change of folder makes config.ini land in the test's folder. Exit
    // codes 98 and 97 tell a failed chdir apart from a failed execv.
    return testing_support::RunInChild([&] {
      if (chdir(folder_.c_str()) != 0) _exit(98);
      // An empty password unsets the variable, which is how the refusal case for a missing
      // password is produced.
      if (password.empty()) unsetenv("PROMO_CONFIG_PASSWORD");
      else setenv("PROMO_CONFIG_PASSWORD", password.c_str(), 1);
      // The list is argv[0] as the writer's path, then the arguments, then the null terminator
      // that execv needs; execv takes char* but does not modify the strings.
      std::vector<char*> argv{const_cast<char*>(CONFIG_WRITER_PATH)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(CONFIG_WRITER_PATH, argv.data());
      _exit(97);
    });
  }
  // Gives an empty optional when the file is absent, which is how the tests check that nothing was
  // written.
  std::optional<services::Bytes> File() { return services::ReadWholeFile(folder_ + "/config.ini"); }

  std::string folder_;
};

TEST_F(ConfigWriter, WritesTheFiveFieldsAsGbkJoinedByDashes) {
  // The product name goes in as UTF-8 and is expected back as GBK bytes. The empty reserved field
  // leaves a trailing dash.
  auto result = Run({"http://vendor.example/", "12345", "\xE6\x8E\xA8\xE5\xB9\xBF\xE5\x8A\xA9\xE6\x89\x8B", "ver.txt", ""},
                    kPassword);  // product "推广助手" in UTF-8
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  auto file = File();
  ASSERT_TRUE(file);
  auto plain = services::Decrypt(*file, kPassword);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()),
            "http://vendor.example/-12345-\xCD\xC6\xB9\xE3\xD6\xFA\xCA\xD6-ver.txt-");
  // Decrypting with any other password must fail.
  EXPECT_FALSE(services::Decrypt(*file, "Tq4Wz8Kp3"));
}

TEST_F(ConfigWriter, RefusesAndWritesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string password;
    std::string saying;  // part of the error line
  } cases[] = {
      {{"http://a-b.example/", "1", "P", "v.txt", "x"}, kPassword, "homepage address holds \"-\""},
      {{"http://a.example/", "1", "P", "v.txt", "-"}, kPassword, "reserved field holds \"-\""},
      {{"http://a.example/", "1", "P", "v.txt", "x"}, "", "PROMO_CONFIG_PASSWORD"},
      {{"http://a.example/", "1", "P"}, kPassword, "usage"},
      {{"http://a.example/", "1", "P", "v.txt", "x", "y"}, kPassword, "usage"},
      {{"http://a.example/", "1", "\xFF\xFE", "v.txt", "x"}, kPassword, "product name is not UTF-8"},
      {{"http://a.example/", "1", "\xF0\x9F\x98\x80", "v.txt", "x"}, kPassword, "GBK"},  // an emoji
  };
  // Each refusal must exit nonzero, name its reason in the output and leave no config.ini. The
  // cases cover a dash in a field, a missing password, three or six arguments, invalid UTF-8, and
  // an emoji that GBK cannot hold.
  for (const Case& c : cases) {
    auto result = Run(c.arguments, c.password);
    ASSERT_TRUE(result.exited);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find(c.saying), std::string::npos) << result.output;
    EXPECT_FALSE(File()) << result.output;
  }
}

// PowerShell 5.1 drops an empty "" argument: the reserved field left out is empty.
TEST_F(ConfigWriter, TheReservedFieldLeftOutIsEmpty) {
  // Four arguments are accepted: the writer appends an empty reserved field, which still gets its
  // dash.
  auto result = Run({"http://a.example/", "1", "P", "v.txt"}, kPassword);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  auto plain = services::Decrypt(*File(), kPassword);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "http://a.example/-1-P-v.txt-");
}

// A second run overwrites the first file, so decrypting gives only the second run's fields.
TEST_F(ConfigWriter, ReplacesAnEarlierFile) {
  ASSERT_EQ(Run({"http://a.example/", "1", "Old", "v.txt", ""}, kPassword).exitCode, 0);
  ASSERT_EQ(Run({"http://a.example/", "2", "New", "v.txt", ""}, kPassword).exitCode, 0);
  auto plain = services::Decrypt(*File(), kPassword);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "http://a.example/-2-New-v.txt-");
}

}  // namespace
