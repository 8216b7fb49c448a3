#include "app/browser_stop_message.h"

#include "services/diagnostics.h"
#include "services/text_codec.h"

namespace {

const char kNoBrowserMessage[] =
    "没有找到可用的浏览器，本程序无法打开网页，将退出。\n"
    "请安装 Microsoft Edge 或 Google Chrome 后重新启动本程序；"
    "浏览器若装在别处，请用环境设置 PROMO_CHROMIUM 指明它的程序文件。";

// How much of its words the person reads (UTF-8 bytes).
constexpr size_t kQuotedBytes = 300;

std::string WhatWasSeen(const services::StopDetail& seen) {
  std::string what;
  if (seen.exitCode >= 0)
    what = "浏览器启动后立即退出了（退出代码 " + std::to_string(seen.exitCode) + "）";
  else if (seen.signal > 0)
    what = "浏览器启动后被信号 " + std::to_string(seen.signal) + " 终止了";
  else
    what = "浏览器启动了，但一直没有应答";
  if (seen.said.empty()) return what + "，它没有输出任何信息。";
  std::string said = seen.said;
  if (said.size() > kQuotedBytes) {
    size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(said[cut]) & 0xC0) == 0x80) --cut;  // a whole character
    said = said.substr(0, cut);
  }
  return what + "，它输出：" + services::Utf8ToGbk(said) + (said.size() < seen.said.size() ? "…" : "");
}

}  // namespace

std::string BrowserStopMessage(services::StopCause cause, const services::StopDetail& seen) {
  if (cause == services::StopCause::NoBrowserFound) return kNoBrowserMessage;
  return "浏览器无法使用，本程序无法打开网页，将退出。\n" + WhatWasSeen(seen) +
         "\n请修复或重新安装 Microsoft Edge（下载地址：https://www.microsoft.com/edge），"
         "然后重新启动本程序。\n"
         "如果这台电脑由单位统一管理，组策略可能禁止了浏览器的远程调试，请联系管理员。";
}
