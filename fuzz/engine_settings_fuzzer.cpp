// The engine's settings image: packed by the browser from a settings record and read
// by the Chromium module into its command line. The first byte chooses the input:
//   even  a settings record (numbers, then host, user name and password of the
//         lengths given, then the option text), packed and then read back;
//   odd   a raw image of 1236 bytes (zero-filled when shorter), read directly.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launch_options.h"
#include "engine_setup.h"
#include "fuzz_check.h"
#include "text_conversion.h"
#include "wke.h"

namespace {

constexpr size_t kOptionTextOffset = 208;
constexpr size_t kOptionTextField = 1024;
constexpr size_t kMaskOffset = 1232;
constexpr char kUserDataDir[] = "/nonexistent/fuzz-profile";

struct TextField {
  size_t offset;
  size_t size;
};
constexpr TextField kTextFields[] = {{4, 100}, {108, 50}, {158, 50}, {kOptionTextOffset, kOptionTextField}};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

uint32_t Read32(const uint8_t* image, size_t offset) {
  return image[offset] | (image[offset + 1] << 8) | (image[offset + 2] << 16) |
         (static_cast<uint32_t>(image[offset + 3]) << 24);
}

// What the module makes of any image: its fixed switches, at most one proxy switch of
// plain characters, only "--" switches that neither open a debugging port nor change
// the profile or the pipe, and the blank page last.
std::vector<std::string> CheckLaunchOptions(const uint8_t* image) {
  wkechromium::LaunchOptions options = wkechromium::MakeLaunchOptions(image, kUserDataDir);
  const std::vector<std::string>& s = options.switches;
  FUZZ_CHECK(s.size() >= 4);
  FUZZ_CHECK(s[0] == "--headless" && s[1] == "--remote-debugging-pipe");
  FUZZ_CHECK(s[2] == std::string("--user-data-dir=") + kUserDataDir);
  FUZZ_CHECK(s.back() == "about:blank");
  size_t proxies = 0;
  for (size_t i = 3; i + 1 < s.size(); ++i) {
    const std::string& sw = s[i];
    FUZZ_CHECK(StartsWith(sw, "--") && sw.size() > 2);
    FUZZ_CHECK(sw.find_first_of(" \t\n\v\f\r") == std::string::npos);
    FUZZ_CHECK(!StartsWith(sw, "--remote-debugging") && !StartsWith(sw, "--user-data-dir") &&
               !StartsWith(sw, "--headless"));
    if (StartsWith(sw, "--proxy-server=")) ++proxies;
  }
  FUZZ_CHECK(proxies <= 1 || (Read32(image, kMaskOffset) & kSettingsOptionText));
  return s;
}

bool HasSwitch(const std::vector<std::string>& switches, const std::string& wanted) {
  for (const std::string& sw : switches)
    if (sw == wanted) return true;
  return false;
}

bool IsPlainHost(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (!(std::isalnum(c) || std::strchr(".-_:[]", c))) return false;
  return true;
}

void RawImage(const uint8_t* data, size_t size) {
  auto image = std::make_unique<uint8_t[]>(kWkeSettingsImageSize);
  std::memset(image.get(), 0, kWkeSettingsImageSize);
  std::memcpy(image.get(), data, std::min<size_t>(size, kWkeSettingsImageSize));
  CheckLaunchOptions(image.get());
}

std::string TakeText(fuzz::InputReader& input, size_t count) {
  size_t taken = 0;
  const uint8_t* bytes = input.Take(count, taken);
  return std::string(reinterpret_cast<const char*>(bytes), taken);
}

void PackedRecord(fuzz::InputReader& input) {
  EngineSettings settings;
  settings.mask = input.U32();
  settings.proxy.type = static_cast<int32_t>(input.Byte()) - 1;
  settings.proxy.port = static_cast<int32_t>(input.U32());
  size_t hostBytes = input.Byte();
  size_t userBytes = input.Byte();
  size_t passwordBytes = input.Byte();
  settings.proxy.host = TakeText(input, hostBytes);
  settings.proxy.userName = TakeText(input, userBytes);
  settings.proxy.password = TakeText(input, passwordBytes);
  settings.optionText = TakeText(input, input.Left());
  const EngineSettings given = settings;

  auto image = std::make_unique<uint8_t[]>(kWkeSettingsImageSize);
  std::memset(image.get(), 0, kWkeSettingsImageSize);
  PackEngineSettings(image.get(), settings);
  const uint8_t* bytes = image.get();

  FUZZ_CHECK(Read32(bytes, kMaskOffset) == given.mask);
  for (const TextField& field : kTextFields) FUZZ_CHECK(bytes[field.offset + field.size - 1] == 0);
  bool proxy = given.mask & kSettingsProxy;
  bool options = given.mask & kSettingsOptionText;
  if (!proxy)
    for (size_t i = 0; i < kOptionTextOffset; ++i) FUZZ_CHECK(bytes[i] == 0);
  if (!options) {
    for (size_t i = kOptionTextOffset; i < kMaskOffset; ++i) FUZZ_CHECK(bytes[i] == 0);
    FUZZ_CHECK(settings.optionText == given.optionText);
  } else {
    // Cut to 1023 bytes in the image and in the caller's record alike.
    std::string kept = given.optionText.substr(0, kOptionTextField - 1);
    FUZZ_CHECK(settings.optionText == kept);
    FUZZ_CHECK(std::memcmp(bytes + kOptionTextOffset, kept.data(), kept.size()) == 0);
  }

  std::vector<std::string> switches = CheckLaunchOptions(bytes);
  std::string host = given.proxy.host.empty() ? std::string() : TextToUtf8(given.proxy.host);
  if (proxy && host.size() < 100 && host.find('\0') == std::string::npos && IsPlainHost(host) &&
      given.proxy.type >= 1 && given.proxy.type <= 5 && given.proxy.port >= 1 && given.proxy.port <= 65535) {
    static const char* const kSchemes[] = {"", "http", "socks4", "socks4a", "socks5", "socks5"};
    FUZZ_CHECK(HasSwitch(switches, std::string("--proxy-server=") + kSchemes[given.proxy.type] + "://" + host + ":" +
                                       std::to_string(given.proxy.port)));
  }
  // Proxy credentials never reach the command line (unless the option text, a fixed
  // switch or the proxy switch holds the same characters).
  std::string known = options ? given.optionText : std::string();
  for (const std::string& sw : wkechromium::MakeLaunchOptions(nullptr, kUserDataDir).switches) known += " " + sw;
  const char* packed = reinterpret_cast<const char*>(bytes + kTextFields[0].offset);
  std::string packedHost(packed, strnlen(packed, kTextFields[0].size));
  known += " " + wkechromium::ProxySwitch(given.proxy.type, packedHost, given.proxy.port);
  for (const std::string& secret : {given.proxy.userName, given.proxy.password}) {
    if (secret.size() < 8 || known.find(secret) != std::string::npos) continue;
    for (const std::string& sw : switches) FUZZ_CHECK(sw.find(secret) == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Only the image may shape the command line here.
  unsetenv("PROMO_CHROMIUM");
  unsetenv("PROMO_HOST_RULES");
  unsetenv("PROMO_CHROMIUM_ARGS");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    RawImage(data + 1, size - 1);
  } else {
    fuzz::InputReader input(data + 1, size - 1);
    PackedRecord(input);
  }
  return 0;
}
