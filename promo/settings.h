// Operator settings, read from the environment once and kept for the process.
#pragma once

#include <string>

namespace settings {

// PROMO_SITE_DOMAIN: the domain of the community site's hosts (default "citybbs.test").
// The login page is "http://www.<domain>/User/Login"; city sites are
// "http://<city>.<domain>/". A domain holding "-" or a blank is refused: the default
// is used and a diagnostic line says so.
std::string SiteDomain();
// PROMO_CONFIG_PASSWORD: the configuration password; never printed or logged. It is
// taken once, by TakeConfigPassword or the first ConfigPassword: the value is copied,
// its bytes in the environment are overwritten and the setting is removed, so that
// no child process inherits it. WipeConfigPassword overwrites the copy once the
// configuration has been read; ConfigPassword is empty after it.
void TakeConfigPassword();
const std::string& ConfigPassword();
void WipeConfigPassword();
// PROMO_SUPPORT_QQ: the customer-service QQ number named by the message about a
// damaged or missing config.ini (whose own QQ field is unknown then); empty when not
// given.
std::string SupportQq();
// PROMO_UNATTENDED=1: message boxes answer their first button; the start button is
// driven through injected input once the login is seen.
bool Unattended();
// PROMO_REGION: 1-based region item to select in unattended mode; 0 when not given.
int Region();
// PROMO_LOG_STDOUT=1: every progress-log line also goes to standard output (UTF-8).
bool LogToStdout();
// PROMO_RUN_SECONDS: close the main window in an orderly way after that many real
// seconds; 0 when not given.
double RunSeconds();
// PROMO_PAUSE_AFTER_SECONDS: in unattended mode, press the start button again (a
// pause) that many real seconds after the unattended start; 0 when not given.
double PauseAfterSeconds();
// PROMO_SCREENSHOT: PNG written at the orderly end; empty when not given.
std::string ScreenshotPath();
// PROMO_TIME_SCALE: program-time scale factor (1 = real time).
double TimeScale();
// PROMO_ENGINE: "chromium" (default) or "scripted".
std::string Engine();
// PROMO_HOST_RULES: host-resolver rules handed to Chromium; empty when not given.
std::string HostRules();

}  // namespace settings
