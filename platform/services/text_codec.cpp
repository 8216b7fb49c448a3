#include "text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace services {
namespace {

std::optional<std::string> Convert(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string output;
  output.resize(input.size() * 2 + 4);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t produced = 0;
  bool ok = true;
  while (inLeft > 0) {
    char* out = output.data() + produced;
    size_t outLeft = output.size() - produced;
    size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    produced = output.size() - outLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ or EINVAL: invalid or unrepresentable input
    break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  output.resize(produced);
  return output;
}

}  // namespace

std::optional<std::string> Utf8ToGbk(const std::string& utf8) { return Convert("GBK", "UTF-8", utf8); }
std::optional<std::string> GbkToUtf8(const std::string& gbk) { return Convert("UTF-8", "GBK", gbk); }

}  // namespace services
