// HTTP GET through WinHTTP. As on Linux: a response with an error status (400 and
// above) counts as a failed fetch, at most three redirects are followed, and the
// time-outs are program time, so that they shrink with a scaled clock.
#include <windows.h>

#include <winhttp.h>

#include <memory>

#include "win32_text.h"
#include "../http_limits.h"
#include "services/services.h"

namespace services {
namespace {

using namespace http;

struct InternetClose {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetClose>;

}  // namespace

std::optional<Bytes> HttpFetch(const std::string& url) {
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

  Handle session(WinHttpOpen(L"CityPromo", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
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
