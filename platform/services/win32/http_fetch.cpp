// HTTP GET through WinHTTP. As on Linux: a response with an error status (400 and
// above) counts as a failed fetch, at most three redirects are followed, and the
// time-outs are program time, so that they shrink with a scaled clock. The fetch goes
// through the system's proxy settings, as every other program of the user's does
// behind a company's or a school's proxy.
#include <windows.h>

#include <winhttp.h>

#include <memory>

#include "../http_limits.h"
#include "services/bytes.h"
#include "services/http_fetch.h"
#include "system_function.h"
#include "win32_text.h"

namespace services {
namespace {

// From the system folder only (system_function.h).
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpCloseHandle);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpGetIEProxyConfigForCurrentUser);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpOpen);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpGetProxyForUrl);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpSetOption);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpCrackUrl);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpSetTimeouts);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpConnect);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpOpenRequest);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpSendRequest);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpReceiveResponse);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpQueryHeaders);
WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpReadData);

using namespace http;

struct InternetClose {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetClose>;

constexpr wchar_t kAgent[] = L"CityPromo";

// The user's Internet settings as WinHTTP reads them (systems before Windows 8.1).
struct UserProxySettings {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  bool read = false;
  UserProxySettings() { read = WinHttpGetIEProxyConfigForCurrentUser(&config) != FALSE; }
  ~UserProxySettings() {
    for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
      if (text) GlobalFree(text);
  }
  bool Automatic() const { return read && (config.fAutoDetect || config.lpszAutoConfigUrl); }
};

// Windows 8.1 and later resolve the system's proxy settings themselves, automatic
// configuration included. Earlier systems refuse that access type: there the user's
// fixed proxy is named, else WinHTTP's default proxy is taken (and an automatic
// configuration is resolved for each request).
Handle OpenSession(const UserProxySettings& user, bool& systemResolves) {
  Handle session(WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  systemResolves = session != nullptr;
  if (session) return session;
  if (user.read && user.config.lpszProxy)
    session.reset(WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, user.config.lpszProxy,
                              user.config.lpszProxyBypass ? user.config.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session)
    session.reset(WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  return session;
}

// On an earlier system with automatic configuration: the proxy its script or
// discovery names for this address; nothing changes when none is found.
void UseAutomaticProxy(HINTERNET session, HINTERNET request, const std::wstring& address,
                       const UserProxySettings& user) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (user.config.lpszAutoConfigUrl) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = user.config.lpszAutoConfigUrl;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO proxy{};
  if (!WinHttpGetProxyForUrl(session, address.c_str(), &options, &proxy)) return;
  WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &proxy, sizeof proxy);
  if (proxy.lpszProxy) GlobalFree(proxy.lpszProxy);
  if (proxy.lpszProxyBypass) GlobalFree(proxy.lpszProxyBypass);
}

}  // namespace

std::optional<Bytes> HttpFetch(const std::string& url) {
  // WinHTTP loads the certificate library when it first needs it, by the process's
  // search (under Wine the program's folder comes first there): it is loaded from the
  // system folder before, and WinHTTP then finds it loaded.
  static const HMODULE certificates = win32::SystemLibrary(L"crypt32.dll");
  (void)certificates;
  std::wstring address = win32::Utf8ToWide(url);
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (address.empty() || !WinHttpCrackUrl(address.c_str(), 0, 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  UserProxySettings user;
  bool systemResolves = false;
  Handle session = OpenSession(user, systemResolves);
  if (!session) return std::nullopt;
  int connectMs = RealTimeoutMs(kConnectTimeoutMs);
  int totalMs = RealTimeoutMs(kTotalTimeoutMs);
  WinHttpSetTimeouts(session.get(), connectMs, connectMs, totalMs, totalMs);
  DWORD redirects = static_cast<DWORD>(kMaxRedirects);
  WinHttpSetOption(session.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
  Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return std::nullopt;
  DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (!request) return std::nullopt;
  if (!systemResolves && user.Automatic()) UseAutomaticProxy(session.get(), request.get(), address, user);
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    return std::nullopt;
  DWORD status = 0;
  DWORD statusSize = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) ||
      status >= 400)
    return std::nullopt;
  Bytes body;
  for (;;) {
    uint8_t chunk[16384];
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), chunk, sizeof chunk, &read)) return std::nullopt;
    if (read == 0) break;
    if (body.size() + read > kMaxBodyBytes) return std::nullopt;
    body.insert(body.end(), chunk, chunk + read);
  }
  return body;
}

}  // namespace services
