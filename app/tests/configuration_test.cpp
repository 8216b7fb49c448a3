// config.ini: every file either fills the four fields exactly or gives the one
// message and terminates the process without the orderly end.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "app/configuration.h"
#include "services/bytes.h"
#include "services/process_end.h"
#include "shell_test_support.h"

namespace {

using shell_test::Enciphered;

// The one message every rejected file gives, in the form the scripted boxes print it: flags 0, the
// title, and the text ending with the support QQ number.
const std::string kDamagedMessage =
    "BOX 0|提示|配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服：" + std::string(shell_test::kSupportQq) + "\n";

// Printed before the message only for the cases marked refused: files long enough to be enciphered
// that the password does not open.
const std::string kRefusedLine =
    "config.ini does not open with PROMO_CONFIG_PASSWORD: the password is wrong or the file is damaged\n";

struct Fields {
  std::string productName, homepageUrl, supportQq, versionPath;
};

// Takes the bytes by value and flips the top bit of one byte; the position must lie inside them.
services::Bytes Flipped(services::Bytes bytes, size_t position) {
  bytes[position] ^= 0x80;
  return bytes;
}

// The cases pin the parsing: exactly five dash-separated fields, with the fifth ignored; blanks
// and GBK bytes kept as they are; the text ending at a zero byte, so one before the fourth dash
// leaves too few fields.
TEST(ReadConfiguration, TableOfFiles) {
  const std::string valid = "http://vendor.example/-12345-Product-ver.txt-x";
  struct Case {
    const char* what;
    std::optional<services::Bytes> file;  // none: no config.ini at all
    std::optional<Fields> fields;         // none: damaged
    bool refused = false;  // long enough to be a configuration file, but the password does not open it
  } cases[] = {
      {"valid", Enciphered(valid), Fields{"Product", "http://vendor.example/", "12345", "ver.txt"}},
      {"empty fifth field", Enciphered("http://v.example/-1-P-v.txt-"), Fields{"P", "http://v.example/", "1", "v.txt"}},
      {"GBK product name", Enciphered("http://v.example/-1-推广助手-v.txt-"),
       Fields{"推广助手", "http://v.example/", "1", "v.txt"}},
      {"line end stays in field 5", Enciphered(valid + "\r\n"),
       Fields{"Product", "http://vendor.example/", "12345", "ver.txt"}},
      {"blank after a dash", Enciphered("http://v.example/- 1- P -v.txt-x"),
       Fields{" P ", "http://v.example/", " 1", "v.txt"}},
      {"zero byte after the fourth dash", Enciphered(std::string("http://v.example/-1-P-v.txt-x\0-y-z", 34)),
       Fields{"P", "http://v.example/", "1", "v.txt"}},
      {"all fields empty", Enciphered("----"), Fields{"", "", "", ""}},
      {"six fields", Enciphered(valid + "-y"), std::nullopt},
      {"four fields", Enciphered("http://v.example/-1-P-v.txt"), std::nullopt},
      {"zero byte before the fourth dash", Enciphered(std::string("http://v.example/-1-P\0-v.txt-x", 30)), std::nullopt},
      {"wrong password", Enciphered(valid, "Ht6Ym2Qx8"), std::nullopt, true},
      {"truncated", [&] { auto b = Enciphered(valid); b.pop_back(); return b; }(), std::nullopt, true},
      {"bit flipped in the text", Flipped(Enciphered(valid), 30), std::nullopt, true},
      {"bit flipped in the salt", Flipped(Enciphered(valid), 0), std::nullopt, true},
      {"plain text file", services::Bytes(valid.begin(), valid.end()), std::nullopt},
      {"empty file", services::Bytes{}, std::nullopt},
      {"missing file", std::nullopt, std::nullopt},
  };
  // Each case gets a fresh folder and a child process, since a rejected file ends the process;
  // changing into the folder makes config.ini be read from it, and exit code 98 marks a failed
  // change.
  for (const Case& c : cases) {
    shell_test::TempFolder folder;
    if (c.file) shell_test::WriteFile(folder.Path() + "/config.ini", *c.file);
    auto result = testing_support::RunInChild([&] {
      if (chdir(folder.Path().c_str()) != 0) _exit(98);
      // Registering the marked release makes the output show whether the orderly end ran, which
      // the rejected cases expect it not to.
      services::RegisterEndRoutine(shell_test::MarkedReleaseAppState);
      shell_test::ScriptMessageBoxes({});
      // Presetting "old" proves a valid file overwrites all four fields, even with empty values as
      // in the "----" case.
      AppState.productName = AppState.homepageUrl = AppState.supportQq = AppState.versionPath = "old";
      ReadConfiguration();
      std::printf("FIELDS|%s|%s|%s|%s\n", AppState.productName.c_str(), AppState.homepageUrl.c_str(),
                  AppState.supportQq.c_str(), AppState.versionPath.c_str());
      std::fflush(stdout);
      _exit(0);
    });
    // A valid file must end normally with exactly the FIELDS line, so no message box was printed.
    if (c.fields) {
      EXPECT_TRUE(result.exited && result.exitCode == 0) << c.what;
      EXPECT_EQ(result.output, "FIELDS|" + c.fields->productName + "|" + c.fields->homepageUrl + "|" +
                                   c.fields->supportQq + "|" + c.fields->versionPath + "\n")
          << c.what;
    } else {
      // One message, then terminated at once: no fields, no orderly end.
      EXPECT_FALSE(result.exited) << c.what;
      // SIGKILL means the child was ended outright, so no end routine ran; the message had to be
      // flushed to the output before that.
      EXPECT_EQ(result.signal, SIGKILL) << c.what;
      // The operator learns that the password may be wrong; the cipher cannot tell.
      EXPECT_EQ(result.output, (c.refused ? kRefusedLine : "") + kDamagedMessage) << c.what;
    }
  }
}

}  // namespace
