// Reads "config.ini" into the program-wide record, and what the person is told when it
// cannot be read.
#include "app/configuration.h"

#include <string>

#include "app/config_password.h"
#include "app/product_name.h"
#include "app/startup_message_box.h"
#include "promo/app_state.h"
#include "promo/settings.h"
#include "services/diagnostics.h"
#include "services/files.h"
#include "services/process_end.h"
#include "services/processes.h"
#include "services/user_secrets.h"

namespace {

constexpr char kFileName[] = "config.ini";

// The fields are unknown when the file is damaged, so the number comes from the
// operator's setting; without it the message names none.
std::string DamagedFileMessage() {
  std::string qq = settings::SupportQq();
  if (qq.empty()) return "配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服。";
  return "配置文件已损坏或丢失，请重新下载本程序！如有疑问请联系QQ客服：" + qq;
}

// The cause and what to do: the cipher cannot tell a wrong password from a damaged
// file, so the second is named as the less likely one.
std::string WrongPasswordMessage() {
  std::string qq = settings::SupportQq();
  return "配置密码不正确，已连续输入三次，程序将退出。请向软件提供方核对配置密码后重新启动本程序；"
         "如果密码无误，配置文件可能已损坏，请重新下载本程序。如有疑问请联系QQ客服" +
         (qq.empty() ? std::string("。") : "：" + qq);
}

}  // namespace

void ReadConfiguration() {
  // The message boxes name what the person can act on; the operator learns more.
  if (settings::ConfigPassword().empty() && !services::CanKeepUserSecrets())
    services::DiagnosticOutput("PROMO_CONFIG_PASSWORD is not set: config.ini cannot be deciphered");
  OpenedConfiguration opened;
  if (auto file = services::ReadWholeFile(kFileName)) opened = OpenConfiguration(*file, ProductOfExecutable());
  switch (opened.outcome) {
    case PasswordOutcome::Opened:
      break;
    case PasswordOutcome::WrongThrice:
      StartupMessageBox(WrongPasswordMessage(), 0, "提示");
      services::EndProgram(1);
    case PasswordOutcome::Cancelled:
      services::DiagnosticOutput("no configuration password was given: the program ends");
      services::EndProgram(1);
    case PasswordOutcome::Refused:
      services::DiagnosticOutput("config.ini does not open with PROMO_CONFIG_PASSWORD: the password is wrong or the "
                                 "file is damaged");
      [[fallthrough]];
    case PasswordOutcome::Damaged:
    case PasswordOutcome::NoPassword:
      StartupMessageBox(DamagedFileMessage(), 0, "提示");
      // Ends this process at once, as the close button does; no orderly end.
      services::TerminateProcessByName(services::OwnExecutableName());
      return;  // not reached
  }
  const ConfigurationFields& fields = *opened.fields;
  AppState.productName = fields.productName;
  AppState.homepageUrl = fields.homepageUrl;
  AppState.supportQq = fields.supportQq;
  AppState.versionPath = fields.versionPath;
}
