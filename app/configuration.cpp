// The file, after decryption, is GBK text up to its first zero byte, split at every
// "-" with nothing trimmed. A "-" as the last character leaves an empty fifth field,
// and that field counts: the fifth field is reserved and never read, so
// "<homepage>-<qq>-<product>-<version path>-" is a valid file.
#include "app/configuration.h"

#include <string>
#include <vector>

#include "promo/app_state.h"
#include "promo/settings.h"
#include "app/startup_message_box.h"
#include "services/services.h"

namespace {

constexpr char kFileName[] = "config.ini";
constexpr size_t kFieldCount = 5;

std::string TextUpToZero(const services::Bytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find('\0'));
}

std::vector<std::string> SplitAtDashes(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t dash = text.find('-', start);
    fields.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) return fields;
    start = dash + 1;
  }
}

// The fields are unknown when the file is damaged, so the number comes from the
// operator's setting; without it the message names none.
std::string DamagedFileMessage() {
  std::string qq = settings::SupportQq();
  if (qq.empty()) return "配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服。";
  return "配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服：" + qq;
}

}  // namespace

std::optional<ConfigurationFields> ConfigurationFromText(const services::Bytes& plainText) {
  std::vector<std::string> fields = SplitAtDashes(TextUpToZero(plainText));
  if (fields.size() != kFieldCount) return std::nullopt;
  return ConfigurationFields{fields[0], fields[1], fields[2], fields[3]};
}

std::optional<ConfigurationFields> DecipherConfiguration(const services::Bytes& file, const std::string& password) {
  auto plain = services::Decrypt(file, password);
  if (!plain) return std::nullopt;
  return ConfigurationFromText(*plain);
}

void ReadConfiguration() {
  // The message box says only that the file is damaged; the operator learns why.
  if (settings::ConfigPassword().empty())
    services::DiagnosticOutput("PROMO_CONFIG_PASSWORD is not set: config.ini cannot be deciphered");
  std::optional<ConfigurationFields> fields;
  if (auto file = services::ReadWholeFile(kFileName)) fields = DecipherConfiguration(*file, settings::ConfigPassword());
  if (!fields) {
    StartupMessageBox(DamagedFileMessage(), 0, "提示");
    // Ends this process at once, as the close button does; no orderly end.
    services::TerminateProcessByName(services::OwnExecutableName());
    return;  // not reached
  }
  AppState.productName = fields->productName;
  AppState.homepageUrl = fields->homepageUrl;
  AppState.supportQq = fields->supportQq;
  AppState.versionPath = fields->versionPath;
}
