// config.ini present but unreadable: every such file gives the damaged-file message
// and the termination, promptly, like a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "app/configuration.h"
#include "services/process_end.h"
#include "shell_test_support.h"

namespace {

const std::string kDamagedMessage =
    "BOX 0|提示|配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服：" + std::string(shell_test::kSupportQq) + "\n";

constexpr uid_t kNobody = 65534;

TEST(ReadConfiguration, UnreadableFiles) {
  const std::string valid = "http://vendor.example/-12345-Product-ver.txt-x";
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    bool asNobody;  // permissions bind only a user other than root
  } cases[] = {
      {"a folder in its place", [](const std::string& path) { mkdir(path.c_str(), 0755); }, false},
      {"a named pipe without a writer", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, false},
      {"no read permission",
       [&](const std::string& path) {
         shell_test::WriteFile(path, shell_test::Enciphered(valid));
         chmod(path.c_str(), 0);
       },
       true},
      {"a link to nowhere", [](const std::string& path) { symlink("missing.ini", path.c_str()); }, false},
      {"a link to itself", [](const std::string& path) { symlink("config.ini", path.c_str()); }, false},
  };
  for (const Case& c : cases) {
    shell_test::TempFolder folder;
    chmod(folder.Path().c_str(), 0755);
    c.make(folder.Path() + "/config.ini");
    auto result = testing_support::RunInChild(
        [&] {
          // As root every file is readable whatever its mode: the read is made as nobody.
          if (c.asNobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(96);
          if (chdir(folder.Path().c_str()) != 0) _exit(98);
          services::RegisterEndRoutine(shell_test::MarkedReleaseAppState);
          shell_test::ScriptMessageBoxes({});
          ReadConfiguration();
          std::printf("GOES ON\n");
          std::fflush(stdout);
          _exit(0);
        },
        10);
    EXPECT_FALSE(result.exited) << c.what << ": " << result.output;
    EXPECT_EQ(result.signal, SIGKILL) << c.what;
    EXPECT_EQ(result.output, kDamagedMessage) << c.what << " (an empty output: the read blocked)";
  }
}

}  // namespace
