#include "launch_options.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chromium_executable.h"
#include "services/diagnostics.h"
#include "services/environment.h"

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

// The switches taken from the settings' option text and PROMO_CHROMIUM_ARGS: how the
// browser reaches the network, its languages, its window and the look of its pages.
// Everything else (a debugging port, another profile, a single process, a command put
// before each renderer, the sandbox or parts of it switched off, and whatever Chromium
// adds next) is refused.
struct AcceptedSwitch {
  const char* name;
  bool takesValue;
};
constexpr AcceptedSwitch kAccepted[] = {
    {"--proxy-server", true},        {"--proxy-bypass-list", true}, {"--proxy-pac-url", true},
    {"--no-proxy-server", false},    {"--lang", true},              {"--accept-lang", true},
    {"--window-size", true},         {"--user-agent", true},        {"--force-device-scale-factor", true},
    {"--force-color-profile", true}, {"--font-render-hinting", true}, {"--hide-scrollbars", false},
    {"--mute-audio", false},         {"--disable-gpu", false},      {"--disable-dev-shm-usage", false},
    {"--enable-features", true},     {"--disable-features", true},
};

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The switch as Chromium is to get it (its name in small letters; Chromium on Windows
// reads names without letter case), or empty when it is not among the accepted ones.
std::string AcceptedForm(const std::string& word) {
  size_t equals = word.find('=');
  std::string name = LowerAscii(word.substr(0, equals));
  for (const AcceptedSwitch& accepted : kAccepted)
    if (name == accepted.name && accepted.takesValue == (equals != std::string::npos))
      return equals == std::string::npos ? name : name + word.substr(equals);
  return {};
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
    if (word.empty()) continue;
    std::string accepted = AcceptedForm(word);
    if (!accepted.empty())
      out.push_back(accepted);
    else
      services::DiagnosticOutput("engine: Chromium switch refused (not one the settings may give): " + word);
  }
  return out;
}

std::string ProxySwitch(int type, const std::string& host, int port) {
  static const char* const kSchemes[] = {nullptr, "http", "socks4", "socks4a", "socks5", "socks5"};
  if (type < 1 || type > 5 || !IsPlainHost(host) || port <= 0 || port > 65535) return {};
  return std::string("--proxy-server=") + kSchemes[type] + "://" + host + ":" + std::to_string(port);
}

namespace {

// Chromium's own traffic to hosts the program never named is switched off: update
// checks of components and variations, network time, hints, safe browsing, metrics
// and pings, translation, media routing, and loads started ahead of the user.
const char* const kQuietSwitches[] = {
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-default-apps",
    "--disable-domain-reliability",
    "--disable-client-side-phishing-detection",
    "--safebrowsing-disable-auto-update",
    "--disable-field-trial-config",
    "--metrics-recording-only",
    "--no-pings",
    "--no-service-autorun",
    "--dns-prefetch-disable",
};

const char* const kDisabledFeatures[] = {
    // A page restored from the back-forward cache makes no request, so the navigation
    // handler would never hear of history moves.
    "BackForwardCache",
    "NetworkTimeServiceQuerying",
    "OptimizationHints",
    "OptimizationHintsFetching",
    "OptimizationGuideModelDownloading",
    "OptimizationTargetPrediction",
    "CertificateTransparencyComponentUpdater",
    "Translate",
    "MediaRouter",
    "DialMediaRouteProvider",
    "AutofillServerCommunication",
    "InterestFeedContentSuggestions",
    "SafeBrowsingEnhancedProtection",
    "Prerender2",
    "NoStatePrefetch",
};

constexpr char kEnableFeatures[] = "--enable-features=";
constexpr char kDisableFeatures[] = "--disable-features=";

void AddFeatures(std::vector<std::string>& list, const std::string& commaSeparated) {
  size_t start = 0;
  while (start <= commaSeparated.size()) {
    size_t comma = commaSeparated.find(',', start);
    std::string name = commaSeparated.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace

std::vector<std::string> MergeFeatureSwitches(const std::vector<std::string>& switches) {
  std::vector<std::string> out, enabled, disabled;
  for (const auto& s : switches) {
    if (s.rfind(kEnableFeatures, 0) == 0)
      AddFeatures(enabled, s.substr(sizeof kEnableFeatures - 1));
    else if (s.rfind(kDisableFeatures, 0) == 0)
      AddFeatures(disabled, s.substr(sizeof kDisableFeatures - 1));
    else
      out.push_back(s);
  }
  // What is switched off stays off: a feature named on both sides is disabled.
  enabled.erase(std::remove_if(enabled.begin(), enabled.end(),
                               [&](const std::string& n) {
                                 return std::find(disabled.begin(), disabled.end(), n) != disabled.end();
                               }),
                enabled.end());
  if (!enabled.empty()) out.push_back(kEnableFeatures + Joined(enabled));
  if (!disabled.empty()) out.push_back(kDisableFeatures + Joined(disabled));
  return out;
}

bool NoSandboxAsked() {
  return services::SettingText("PROMO_CHROMIUM_NO_SANDBOX") == std::optional<std::string>("1");
}

LaunchOptions MakeLaunchOptions(const void* settingsImage, const std::string& userDataDir, bool noSandbox,
                                DeviceScale scale) {
  LaunchOptions options;
  options.executable = DefaultChromium();
  if (auto exe = services::SettingText("PROMO_CHROMIUM"); exe && !exe->empty()) options.executable = *exe;
  std::vector<std::string> s = {"--headless",
                                "--remote-debugging-pipe",
                                "--user-data-dir=" + userDataDir,
                                "--disable-gpu",
                                // No software stand-in for the GPU: pages get no WebGL, and
                                // Chromium loads no software renderer for it.
                                "--disable-software-rasterizer",
                                "--disable-quic",
                                "--no-first-run",
                                "--no-default-browser-check",
                                "--disable-extensions",
                                "--disable-breakpad",
                                "--disable-crash-reporter",
                                "--mute-audio",
                                "--force-color-profile=srgb",
                                "--password-store=basic"};
  s.insert(s.end(), std::begin(kQuietSwitches), std::end(kQuietSwitches));
  s.push_back(kDisableFeatures + Joined(std::vector<std::string>(std::begin(kDisabledFeatures),
                                                                 std::end(kDisabledFeatures))));
  if (noSandbox) {
    // With no sandbox to set up, the zygote and a process of its own for the GPU side
    // (software compositing here) only cost memory: renderers start directly,
    // compositing runs in the browser.
    s.push_back("--no-sandbox");
    s.push_back("--no-zygote");
    s.push_back("--in-process-gpu");
  }
  if (!scale.IsOne()) {
    char factor[32];
    snprintf(factor, sizeof factor, "%.6g", scale.Factor());
    s.push_back(std::string("--force-device-scale-factor=") + factor);
  }
  if (auto rules = services::SettingText("PROMO_HOST_RULES"); rules && !rules->empty())
    s.push_back("--host-resolver-rules=" + *rules);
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
  if (auto extra = services::SettingText("PROMO_CHROMIUM_ARGS"); extra && !extra->empty())
    for (auto& sw : SwitchesFromOptionText(*extra)) s.push_back(sw);
  options.switches = MergeFeatureSwitches(s);
  options.switches.push_back("about:blank");
  return options;
}

}  // namespace wkechromium
