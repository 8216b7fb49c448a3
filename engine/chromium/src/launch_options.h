// What Chromium is started with: the program's settings image and the environment
// turned into one argument vector. Nothing here goes through a shell.
//
// Settings image (1236 bytes): proxy type at 0, host at 4 (UTF-8, 100 bytes), port at
// 104, user at 108 and password at 158 (UTF-8, 50 bytes each), option text at 208
// (1024 bytes), mask at 1232 (1 = proxy valid, 2 = option text valid).
//   Proxy types: 0 none, 1 HTTP, 2 SOCKS4, 3 SOCKS4A, 4 SOCKS5, 5 SOCKS5 with remote
//   host names; any other number is ignored. The proxy becomes --proxy-server=
//   scheme://host:port. Chromium takes no proxy credentials on its command line, so a
//   user name and password are not passed (and never written anywhere).
//   Option text: switches separated by white space; each one among the accepted
//   switches (proxy, languages, window size, user agent, scale, colour profile, font
//   hinting, scroll bars, audio, GPU, shared memory, features), its name matched
//   without letter case, is passed as one argument; anything else is refused and named
//   on the diagnostic output.
// Executable: Debian's headless shell of Chromium when it is installed (no browser
// window behind the page: fewer processes, less memory, a quicker start), else
// /usr/bin/chromium.
// Environment: PROMO_CHROMIUM (the executable), PROMO_HOST_RULES (one
// --host-resolver-rules= argument), PROMO_CHROMIUM_ARGS (more switches, as the option
// text). The sandbox is switched off only by PROMO_CHROMIUM_NO_SANDBOX=1: no switch
// of the option text or PROMO_CHROMIUM_ARGS can switch it off, or parts of it.
#pragma once

#include <string>
#include <vector>

#include "device_scale.h"

namespace wkechromium {

struct LaunchOptions {
  std::string executable;
  std::vector<std::string> switches;  // every argument after the executable
};

// Parses the settings image (may be null) and the environment. The features the
// program switches on and off and those the operator names (settings image,
// PROMO_CHROMIUM_ARGS) end up in one --enable-features and one --disable-features.
// At a device scale above 1 Chromium draws at that scale (--force-device-scale-factor):
// its screencast pictures are then in device pixels, not the page's CSS pixels.
LaunchOptions MakeLaunchOptions(const void* settingsImage, const std::string& userDataDir, bool noSandbox = false,
                                DeviceScale scale = {});

// Whether the operator asked for Chromium without its sandbox (PROMO_CHROMIUM_NO_SANDBOX=1).
bool NoSandboxAsked();

// Every --enable-features and --disable-features of the list folded into one of each
// (after the other switches); a feature named in both is disabled.
std::vector<std::string> MergeFeatureSwitches(const std::vector<std::string>& switches);

// The switches kept from an option text (exposed for tests).
std::vector<std::string> SwitchesFromOptionText(const std::string& text);

// The --proxy-server switch for a proxy type, host and port; empty when none applies.
std::string ProxySwitch(int type, const std::string& host, int port);

}  // namespace wkechromium
