// Operator settings from the environment, read once on first use.
#include "promo/settings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "services/diagnostics.h"
#include "services/environment.h"

namespace settings {
namespace {

constexpr char kDefaultSiteDomain[] = "citybbs.test";
constexpr char kDefaultEngine[] = "chromium";

std::string Text(const char* name) { return services::SettingText(name).value_or(""); }

bool Flag(const char* name) { return Text(name) == "1"; }

// A number of the setting, or fallback when it is absent or not entirely a number.
double Number(const char* name, double fallback) {
  std::string text = Text(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') {
    services::DiagnosticOutput(std::string(name) + ": not a number, ignored");
    return fallback;
  }
  return value;
}

struct Values {
  std::string siteDomain;
  std::string supportQq;
  bool unattended = false;
  int region = 0;
  bool logToStdout = false;
  double runSeconds = 0;
  double pauseAfterSeconds = 0;
  std::string screenshotPath;
  double timeScale = 1;
  std::string engine;
  std::string hostRules;
};

Values Load() {
  Values v;
  v.siteDomain = Text("PROMO_SITE_DOMAIN");
  // The domain becomes part of addresses; a "-" would break the region items' one
  // separator and a blank would break the address.
  if (v.siteDomain.find_first_of("- \t\r\n") != std::string::npos) {
    services::DiagnosticOutput("PROMO_SITE_DOMAIN holds \"-\" or a blank; the default " +
                               std::string(kDefaultSiteDomain) + " is used");
    v.siteDomain.clear();
  }
  if (v.siteDomain.empty()) v.siteDomain = kDefaultSiteDomain;
  v.supportQq = Text("PROMO_SUPPORT_QQ");
  v.unattended = Flag("PROMO_UNATTENDED");
  double region = Number("PROMO_REGION", 0);
  v.region = region >= 1 && region <= 1000 ? static_cast<int>(region) : 0;
  v.logToStdout = Flag("PROMO_LOG_STDOUT");
  v.runSeconds = Number("PROMO_RUN_SECONDS", 0);
  if (v.runSeconds < 0) v.runSeconds = 0;
  v.pauseAfterSeconds = Number("PROMO_PAUSE_AFTER_SECONDS", 0);
  if (v.pauseAfterSeconds < 0) v.pauseAfterSeconds = 0;
  v.screenshotPath = Text("PROMO_SCREENSHOT");
  v.timeScale = Number("PROMO_TIME_SCALE", 1);
  if (!(v.timeScale > 0)) {
    services::DiagnosticOutput("PROMO_TIME_SCALE must be above 0; real time is used");
    v.timeScale = 1;
  }
  v.engine = Text("PROMO_ENGINE");
  if (v.engine.empty()) v.engine = kDefaultEngine;
  if (v.engine != "chromium" && v.engine != "scripted") {
    services::DiagnosticOutput("PROMO_ENGINE: unknown engine \"" + v.engine + "\"; chromium is used");
    v.engine = kDefaultEngine;
  }
  v.hostRules = Text("PROMO_HOST_RULES");
  return v;
}

const Values& Get() {
  static const Values values = Load();
  return values;
}

}  // namespace

std::string SiteDomain() { return Get().siteDomain; }
namespace {

constexpr char kPasswordSetting[] = "PROMO_CONFIG_PASSWORD";

struct PasswordStore {
  std::mutex lock;
  bool taken = false;
  std::string value;
};

PasswordStore& Password() {
  static auto* store = new PasswordStore;
  return *store;
}

// Overwrites bytes in a way the compiler may not leave out.
void Wipe(char* bytes, size_t size) {
  volatile char* at = bytes;
  for (size_t i = 0; i < size; ++i) at[i] = 0;
}

// Every entry of the environment that names the setting, in order: an environment
// may hold the same name more than once, and each copy's bytes must go.
std::vector<char*> PasswordEntries() {
  std::vector<char*> found;
  const size_t length = std::strlen(kPasswordSetting);
  for (char** entry = services::EnvironmentEntries(); entry && *entry; ++entry)
    if (services::EntrySets(*entry, kPasswordSetting)) found.push_back(*entry + length + 1);
  return found;
}

}  // namespace

void TakeConfigPassword() {
  PasswordStore& store = Password();
  std::lock_guard<std::mutex> hold(store.lock);
  if (store.taken) return;
  store.taken = true;
  // The first entry is the value, as the environment's own look-up answers it.
  if (const char* value = std::getenv(kPasswordSetting)) store.value.assign(value);
  for (char* value : PasswordEntries()) Wipe(value, std::strlen(value));
  // Removal takes one entry at a time on some systems: until none is left.
  for (int left = 64; left > 0 && std::getenv(kPasswordSetting); --left)
    services::RemoveEnvironmentSetting(kPasswordSetting);
}

const std::string& ConfigPassword() {
  TakeConfigPassword();
  return Password().value;
}

void WipeConfigPassword() {
  PasswordStore& store = Password();
  std::lock_guard<std::mutex> hold(store.lock);
  store.taken = true;
  Wipe(store.value.data(), store.value.size());
  store.value.clear();
}
std::string SupportQq() { return Get().supportQq; }
bool Unattended() { return Get().unattended; }
int Region() { return Get().region; }
bool LogToStdout() { return Get().logToStdout; }
double RunSeconds() { return Get().runSeconds; }
double PauseAfterSeconds() { return Get().pauseAfterSeconds; }
std::string ScreenshotPath() { return Get().screenshotPath; }
double TimeScale() { return Get().timeScale; }
std::string Engine() { return Get().engine; }
std::string HostRules() { return Get().hostRules; }

}  // namespace settings
