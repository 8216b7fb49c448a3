// config_writer: writes the program's enciphered config.ini into the current folder.
//
//   PROMO_CONFIG_PASSWORD=... config_writer HOMEPAGE QQ PRODUCT VERSION_PATH RESERVED
//
// The five fields are given in the terminal's UTF-8 and stored as GBK, joined by "-",
// so no field may hold "-". The file is enciphered with the configuration cipher of
// the platform's services under the password of the setting PROMO_CONFIG_PASSWORD.
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "services/services.h"

namespace {

constexpr int kFieldCount = 5;
constexpr char kFileName[] = "config.ini";
const char* const kFieldNames[kFieldCount] = {"homepage address", "QQ number", "product name", "version file path",
                                              "reserved field"};

std::optional<std::string> Utf8ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "config_writer: %s\n", message.c_str());
  return 1;
}

// Written beside the target and renamed over it, so that a failure never leaves a
// half-written config.ini behind.
bool WriteFileAtomically(const std::string& path, const services::Bytes& bytes) {
  std::string temporary = path + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  bool ok = written == bytes.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != kFieldCount + 1) {
    return Fail("usage: PROMO_CONFIG_PASSWORD=... config_writer HOMEPAGE QQ PRODUCT VERSION_PATH RESERVED\n"
                "  writes config.ini in the current folder; no field may hold \"-\"");
  }
  const char* password = std::getenv("PROMO_CONFIG_PASSWORD");
  if (!password || !*password) return Fail("the setting PROMO_CONFIG_PASSWORD is not given; nothing written");

  std::string plain;
  for (int i = 0; i < kFieldCount; ++i) {
    std::string field = argv[i + 1];
    if (field.find('-') != std::string::npos)
      return Fail(std::string("the ") + kFieldNames[i] + " holds \"-\", which separates the fields; nothing written");
    auto gbk = Utf8ToGbk(field);
    if (!gbk) return Fail(std::string("the ") + kFieldNames[i] + " is not UTF-8 text that GBK can hold; nothing written");
    if (i > 0) plain += '-';
    plain += *gbk;
  }
  auto cipher = services::Encrypt(services::Bytes(plain.begin(), plain.end()), password);
  if (!cipher) return Fail("enciphering failed; nothing written");
  if (!WriteFileAtomically(kFileName, *cipher)) return Fail(std::string("cannot write ") + kFileName);
  std::printf("config.ini written\n");
  return 0;
}
