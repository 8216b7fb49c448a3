// Whole-file reading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "child_process.h"
#include "services/bytes.h"
#include "services/files.h"

using services::Bytes;

namespace {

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
