#include "promo/site_address.h"

#include <optional>

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The host of an http: or https: address, in small letters; none for any other
// address or one a browser could read another way than this.
std::optional<std::string> WebHost(const std::string& address) {
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  const std::string lower = Lower(address);
  size_t start;
  if (lower.rfind("http://", 0) == 0)
    start = 7;
  else if (lower.rfind("https://", 0) == 0)
    start = 8;
  else
    return std::nullopt;
  size_t end = lower.find_first_of("/?#", start);
  std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.find('@') != std::string::npos) return std::nullopt;
  std::string host = authority;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = host.substr(0, close + 1);
  } else if (size_t colon = host.find(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  // "example.test." and "example.test" name one host.
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return std::nullopt;
  return host;
}

}  // namespace

bool IsSiteAddress(const std::string& address, const std::string& siteUrl) {
  auto host = WebHost(address);
  auto siteHost = WebHost(siteUrl);
  return host && siteHost && *host == *siteHost;
}
