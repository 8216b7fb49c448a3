#include "launch_options.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "chromium_process.h"

namespace wkechromium {

namespace {

constexpr int kProxyTypeOffset = 0;
constexpr int kProxyHostOffset = 4;
constexpr int kProxyHostSize = 100;
constexpr int kProxyPortOffset = 104;
constexpr int kOptionTextOffset = 208;
constexpr int kOptionTextSize = 1024;
constexpr int kMaskOffset = 1232;
constexpr unsigned kMaskProxy = 1;
constexpr unsigned kMaskOptions = 2;

int32_t ReadInt(const unsigned char* image, int offset) {
  uint32_t v = image[offset] | (image[offset + 1] << 8) | (image[offset + 2] << 16) |
               (static_cast<uint32_t>(image[offset + 3]) << 24);
  return static_cast<int32_t>(v);
}

std::string ReadText(const unsigned char* image, int offset, int size) {
  const char* start = reinterpret_cast<const char*>(image + offset);
  return std::string(start, strnlen(start, size));
}

// Host names go into a URL; anything that could change its meaning is refused.
bool IsPlainHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' ||
          c == ']'))
      return false;
  return true;
}

bool IsRefusedSwitch(const std::string& s) {
  static const char* const kRefused[] = {"--remote-debugging", "--user-data-dir", "--headless", "--no-startup"};
  for (const char* prefix : kRefused)
    if (s.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

std::vector<std::string> SwitchesFromOptionText(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::string word = text.substr(start, i - start);
    if (word.size() > 2 && word.rfind("--", 0) == 0 && !IsRefusedSwitch(word)) out.push_back(word);
  }
  return out;
}

std::string ProxySwitch(int type, const std::string& host, int port) {
  static const char* const kSchemes[] = {nullptr, "http", "socks4", "socks4a", "socks5", "socks5"};
  if (type < 1 || type > 5 || !IsPlainHost(host) || port <= 0 || port > 65535) return {};
  return std::string("--proxy-server=") + kSchemes[type] + "://" + host + ":" + std::to_string(port);
}

LaunchOptions MakeLaunchOptions(const void* settingsImage, const std::string& userDataDir) {
  LaunchOptions options;
#ifdef _WIN32
  options.executable = InstalledChromium();
#else
  options.executable = access(kHeadlessShell, X_OK) == 0 ? kHeadlessShell : kFullChromium;
#endif
  if (const char* exe = getenv("PROMO_CHROMIUM"); exe && *exe) options.executable = exe;
  auto& s = options.switches;
  s = {"--headless",
       "--remote-debugging-pipe",
       "--user-data-dir=" + userDataDir,
       "--disable-gpu",
       // No software stand-in for the GPU: pages get no WebGL, and Chromium loads
       // no software renderer for it.
       "--disable-software-rasterizer",
       "--disable-quic",
       "--no-first-run",
       "--no-default-browser-check",
       "--disable-background-networking",
       "--disable-component-update",
       "--disable-sync",
       "--disable-extensions",
       "--disable-breakpad",
       "--disable-crash-reporter",
       "--mute-audio",
       "--force-color-profile=srgb",
       "--password-store=basic",
       // A page restored from the back-forward cache makes no request, so the
       // navigation handler would never hear of history moves.
       "--disable-features=BackForwardCache"};
#ifdef _WIN32
  bool root = ChromiumRunsAsRoot();
#else
  bool root = geteuid() == 0;
#endif
  if (root) {
    // As root Chromium runs without its sandbox. With no sandbox to set up, the
    // zygote and a process of its own for the GPU side (software compositing here)
    // only cost memory: renderers start directly, compositing runs in the browser.
    s.push_back("--no-sandbox");
    s.push_back("--no-zygote");
    s.push_back("--in-process-gpu");
  }
  if (const char* rules = getenv("PROMO_HOST_RULES"); rules && *rules)
    s.push_back(std::string("--host-resolver-rules=") + rules);
  if (settingsImage) {
    auto* image = static_cast<const unsigned char*>(settingsImage);
    unsigned mask = static_cast<unsigned>(ReadInt(image, kMaskOffset));
    if (mask & kMaskProxy) {
      std::string proxy = ProxySwitch(ReadInt(image, kProxyTypeOffset),
                                      ReadText(image, kProxyHostOffset, kProxyHostSize),
                                      ReadInt(image, kProxyPortOffset));
      if (!proxy.empty()) s.push_back(proxy);
    }
    if (mask & kMaskOptions)
      for (auto& sw : SwitchesFromOptionText(ReadText(image, kOptionTextOffset, kOptionTextSize))) s.push_back(sw);
  }
  if (const char* extra = getenv("PROMO_CHROMIUM_ARGS"); extra && *extra)
    for (auto& sw : SwitchesFromOptionText(extra)) s.push_back(sw);
  s.push_back("about:blank");
  return options;
}

}  // namespace wkechromium
