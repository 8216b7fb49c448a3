// The default web browser through the shell: the address is opened with its
// association, never handed to a command interpreter. The setting
// PROMO_BROWSER_OPENER names a program to start instead, with the address as its one
// argument (quoted for the C run-time's reading of a command line).
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "services/environment.h"
#include "services/text_codec.h"
#include "services/web_browser.h"
#include "win32_text.h"

namespace services {
namespace {

bool StartOpener(const std::wstring& opener, const std::wstring& address) {
  std::wstring commandLine = win32::QuoteArgument(opener) + L" " + win32::QuoteArgument(address);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(opener.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

bool OpenInDefaultBrowser(const std::string& url) {
  // No address begins with "-"; such a text would be read as an option of whatever opens it.
  if (!url.empty() && url[0] == '-') return false;
  if (!AdmitWebAddress(url)) return false;
  auto utf8 = StrictGbkToUtf8(url);
  std::wstring address = win32::Utf8ToWide(utf8 ? *utf8 : url);
  std::string opener = SettingText("PROMO_BROWSER_OPENER").value_or("");
  if (!opener.empty()) return StartOpener(win32::Utf8ToWide(opener), address);
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr,
                                                        SW_SHOWNORMAL));
  return result > 32;  // the shell's answers of 32 and below are errors
}

}  // namespace services
