#include "app/config_password.h"

#include "app/config_file.h"
#include "promo/settings.h"
#include "services/bytes.h"
#include "services/cipher.h"
#include "services/diagnostics.h"
#include "services/user_secrets.h"
#include "ui/password_dialog.h"

const char kKeptPasswordName[] = "config-password";

namespace {

constexpr int kTries = 3;
// Salt, nonce and tag, and the four "-" of the shortest valid text: a shorter file
// cannot be a configuration file under any password.
constexpr size_t kShortestFile = 16 + 12 + 16 + 4;

// The dialog; nothing when cancelled. The notice is said above the prompt.
std::optional<std::string> AskThePerson(const std::string& notice) {
  services::DiagnosticOutput("the configuration password is asked for");
  return ui::AskPassword("输入配置密码",
                         "请输入本程序的配置密码（由软件提供方告知）。"
                         "密码只需输入一次，之后为您的 Windows 账户加密保存在本机。",
                         notice);
}

void Wipe(std::string& text) {
  volatile char* at = text.data();
  for (size_t i = 0; i < text.size(); ++i) at[i] = 0;
  text.clear();
}

std::string TriesLeftNotice(int left) {
  return "密码不正确，请重新输入（还可输入" + std::to_string(left) + "次）。";
}

OpenedConfiguration Opened(ConfigurationFields fields) { return {PasswordOutcome::Opened, std::move(fields)}; }

}  // namespace

OpenedConfiguration OpenConfiguration(const services::Bytes& file, const std::string& product) {
  if (file.size() < kShortestFile) return {PasswordOutcome::Damaged, std::nullopt};
  // A password that deciphers the file but gives no five fields: the file is damaged,
  // whatever else is tried.
  auto tryPassword = [&](const std::string& password, PasswordOutcome& failure) -> std::optional<ConfigurationFields> {
    auto plain = services::Decrypt(file, password);
    if (!plain) return std::nullopt;
    auto fields = ConfigurationFromText(*plain);
    if (!fields) failure = PasswordOutcome::Damaged;
    return fields;
  };

  PasswordOutcome failure = PasswordOutcome::Refused;
  const std::string& setting = settings::ConfigPassword();
  if (!setting.empty()) {
    if (auto fields = tryPassword(setting, failure)) return Opened(*fields);
    return {failure, std::nullopt};
  }
  if (!services::CanKeepUserSecrets()) return {PasswordOutcome::NoPassword, std::nullopt};

  std::string notice;
  if (auto kept = services::KeptUserSecret(product, kKeptPasswordName)) {
    auto fields = tryPassword(*kept, failure);
    Wipe(*kept);
    if (fields) return Opened(*fields);
    if (failure == PasswordOutcome::Damaged) return {failure, std::nullopt};
    // The file changed since (a new one of the vendor's, or damaged): the kept
    // password goes, the person is asked.
    services::ForgetUserSecret(product, kKeptPasswordName);
    services::DiagnosticOutput("the kept configuration password no longer opens config.ini");
    notice = "保存的密码已打不开配置文件，请重新输入。";
  }
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    std::optional<std::string> answer = AskThePerson(notice);
    if (!answer) return {PasswordOutcome::Cancelled, std::nullopt};
    auto fields = tryPassword(*answer, failure);
    if (fields && !services::KeepUserSecret(product, kKeptPasswordName, *answer))
      services::DiagnosticOutput("the configuration password could not be kept: it will be asked for again");
    Wipe(*answer);
    if (fields) return Opened(*fields);
    if (failure == PasswordOutcome::Damaged) return {failure, std::nullopt};
    services::DiagnosticOutput("the configuration password typed does not open config.ini");
    notice = TriesLeftNotice(kTries - attempt);
  }
  return {PasswordOutcome::WrongThrice, std::nullopt};
}
