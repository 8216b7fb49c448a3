// config_writer: writes the program's enciphered config.ini into the current folder.
//
//   PROMO_CONFIG_PASSWORD=... config_writer HOMEPAGE QQ PRODUCT VERSION_PATH [RESERVED]
//
// The reserved field may be left out: it is then empty. (PowerShell 5.1 drops an
// empty argument "" on its way to a program, so the form without it is the one that
// works from every shell.) The five fields are given as text (UTF-8 on Linux, the
// UTF-16 command line on Windows) and stored as GBK, joined by "-", so no field may
// hold "-". The file is enciphered with the configuration cipher of
// the platform's services under the password of the setting PROMO_CONFIG_PASSWORD.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/bytes.h"
#include "services/cipher.h"
#include "services/environment.h"
#include "services/files.h"
#include "services/text_codec.h"

namespace {

constexpr int kFieldCount = 5;
constexpr char kFileName[] = "config.ini";
const char* const kFieldNames[kFieldCount] = {"homepage address", "QQ number", "product name", "version file path",
                                              "reserved field"};

int Fail(const std::string& message) {
  std::fprintf(stderr, "config_writer: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> fields = services::ProgramArguments(argc, argv);
  if (fields.size() == static_cast<size_t>(kFieldCount - 1)) fields.emplace_back();
  if (fields.size() != static_cast<size_t>(kFieldCount)) {
    return Fail("usage: PROMO_CONFIG_PASSWORD=... config_writer HOMEPAGE QQ PRODUCT VERSION_PATH [RESERVED]\n"
                "  writes config.ini in the current folder; no field may hold \"-\"; "
                "the reserved field left out is empty");
  }
  const char* password = std::getenv("PROMO_CONFIG_PASSWORD");
  if (!password || !*password) return Fail("the setting PROMO_CONFIG_PASSWORD is not given; nothing written");

  std::string plain;
  for (int i = 0; i < kFieldCount; ++i) {
    const std::string& field = fields[static_cast<size_t>(i)];
    if (field.find('-') != std::string::npos)
      return Fail(std::string("the ") + kFieldNames[i] + " holds \"-\", which separates the fields; nothing written");
    auto gbk = services::StrictUtf8ToGbk(field);
    if (!gbk) return Fail(std::string("the ") + kFieldNames[i] + " is not UTF-8 text that GBK can hold; nothing written");
    if (i > 0) plain += '-';
    plain += *gbk;
  }
  auto cipher = services::Encrypt(services::Bytes(plain.begin(), plain.end()), password);
  if (!cipher) return Fail("enciphering failed; nothing written");
  if (!services::WriteFileAtomically(kFileName, *cipher)) return Fail(std::string("cannot write ") + kFileName);
  std::printf("config.ini written\n");
  return 0;
}
