/*
 * Decides what the engine loads. IsLoadableAddress trims outer spaces, refuses any control byte,
 * and takes only an http or https scheme or about:blank. AdmitAddress wraps that check and, on
 * refusal, writes one shortened, quoted line to the diagnostic output. AddressOfLoadText sends a
 * text with a scheme through AdmitAddress, a readable file name to a file address, and anything
 * else into a data: address holding the HTML.
 */
#include "address_policy.h"

#include <cctype>

#include "frame_buffer.h"
#include "local_files.h"
#include "services/diagnostics.h"

namespace wkechromium {

namespace {

// Refused addresses are quoted up to this many bytes, with control bytes shown as '?' and "..."
// added when the address is longer.
constexpr size_t kQuotedBytes = 120;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool HasScheme(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // "C:" is a drive, not a scheme
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  // The scheme must start with a letter, so "1a:x" is not a scheme and becomes HTML.
  return isalpha(static_cast<unsigned char>(text[0]));
}

}  // namespace

bool IsLoadableAddress(const std::string& address) {
  // Chromium trims spaces at both ends of an address; inside one, nothing below a space.
  size_t first = address.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  size_t last = address.find_last_not_of(' ');
  std::string text = address.substr(first, last - first + 1);
  for (unsigned char c : text)
    if (IsControl(c)) return false;
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = Lower(text.substr(0, colon));
  if (scheme == "http" || scheme == "https") return true;
  // Only the whole trimmed text matches, so "about:blank#top" is refused.
  return Lower(text) == "about:blank";
}

bool AdmitAddress(const std::string& address, const char* loader) {
  if (IsLoadableAddress(address)) return true;
  std::string shown;
  for (unsigned char c : address.substr(0, kQuotedBytes)) shown += IsControl(c) ? '?' : static_cast<char>(c);
  if (address.size() > kQuotedBytes) shown += "...";
  services::DiagnosticOutput(std::string("engine: ") + loader +
                             " loads only http:, https: and about:blank; not loaded: " + shown);
  return false;
}

std::string HtmlAddress(const std::string& html) {
  return "data:text/html;charset=utf-8;base64," + EncodeBase64(html);
}

std::optional<std::string> AddressOfLoadText(const std::string& text) {
  if (HasScheme(text)) return AdmitAddress(text, "wkeLoadW") ? std::optional<std::string>(text) : std::nullopt;
  // A text holding '<' is never tried as a file name; it goes straight to HTML.
  if (!text.empty() && text.find('<') == std::string::npos && IsReadableFile(text)) return FileUrl(text);
  return HtmlAddress(text);
}

}  // namespace wkechromium
