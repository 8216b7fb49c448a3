// The default web browser through the shell: the address is opened with its
// association, never handed to a command interpreter. The setting
// PROMO_BROWSER_OPENER names a program to start instead, with the address as its one
// argument (quoted for the C run-time's reading of a command line).
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "services/services.h"
#include "../text_codec.h"

namespace services {
namespace {

std::wstring Utf8ToWide(const std::string& text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
  wide.pop_back();
  return wide;
}

// One argument in double quotes; backslashes before a quote are doubled.
std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

bool StartOpener(const std::wstring& opener, const std::wstring& address) {
  std::wstring commandLine = QuoteArgument(opener) + L" " + QuoteArgument(address);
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
  auto utf8 = GbkToUtf8(url);
  std::wstring address = Utf8ToWide(utf8 ? *utf8 : url);
  const char* opener = std::getenv("PROMO_BROWSER_OPENER");
  if (opener && *opener) return StartOpener(Utf8ToWide(opener), address);
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr,
                                                        SW_SHOWNORMAL));
  return result > 32;  // the shell's answers of 32 and below are errors
}

}  // namespace services
