// HTTP GET through libcurl. A response with an error status (400 and above) counts as
// a failed fetch: an error page is not a version text. At most three redirects are
// followed, only to http and https. The time-outs are program time: under a scaled
// clock they shrink with it, so a demo at factor 0.02 does not stall 10 real seconds.
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "../http_limits.h"
#include "services/bytes.h"
#include "services/http_fetch.h"

namespace services {
namespace {

using namespace http;

struct EasyFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Bytes*>(user);
  size_t bytes = size * count;
  if (body->size() + bytes > kMaxBodyBytes) return 0;  // aborts the transfer
  body->insert(body->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + bytes);
  return bytes;
}

}  // namespace

std::optional<Bytes> HttpFetch(const std::string& url) {
  static std::once_flag globalInit;
  std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return std::nullopt;
  Bytes body;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(RealTimeoutMs(kConnectTimeoutMs)));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(RealTimeoutMs(kTotalTimeoutMs)));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: other threads run beside us
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(h) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) return std::nullopt;
  return body;
}

}  // namespace services
