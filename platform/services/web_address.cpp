// Which addresses the desktop's web browser is asked to open: web pages only. The
// addresses come from the vendor's configuration file; an opener (the shell's
// associations, xdg-open) would as readily start a program for a file: address or a
// scheme of some installed handler.
#include <string>

#include "services/diagnostics.h"
#include "services/web_browser.h"

namespace services {

namespace {

constexpr size_t kQuotedBytes = 120;

bool StartsWithoutCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  return StartsWithoutCase(url, "http://") || StartsWithoutCase(url, "https://");
}

bool AdmitWebAddress(const std::string& url) {
  if (IsWebAddress(url)) return true;
  std::string shown;
  for (unsigned char c : url.substr(0, kQuotedBytes)) shown += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  if (url.size() > kQuotedBytes) shown += "...";
  DiagnosticOutput("the web browser is not opened: only http: and https: addresses are, not \"" + shown + "\"");
  return false;
}

}  // namespace services
