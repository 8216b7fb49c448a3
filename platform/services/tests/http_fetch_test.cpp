// HTTP fetch against a server of the test on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "services/bytes.h"
#include "services/http_fetch.h"
#include "testing/local_http_server.h"

using platform::testing::CannedResponse;
using platform::testing::LocalHttpServer;

namespace {

std::string AsText(const services::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class HttpFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::WithoutProxies();
  }
  void TearDown() override { platform::ResetClock(); }
};

TEST_F(HttpFetch, BodyOrNothingByStatus) {
  LocalHttpServer server;
  server.Set("/ver.txt", {200, "1", ""});
  server.Set("/lineend.txt", {200, "1\r\n", ""});
  server.Set("/empty.txt", {200, "", ""});
  server.Set("/binary", {200, std::string("a\0b", 3), ""});
  server.Set("/moved", {302, "", "/ver.txt"});
  server.Set("/gone", {500, "server error page", ""});
  server.Set("/loop", {302, "", "/loop"});
  struct Case {
    const char* path;
    bool fetched;
    std::string body;
  } cases[] = {
      {"/ver.txt", true, "1"},        {"/lineend.txt", true, "1\r\n"}, {"/empty.txt", true, ""},
      {"/binary", true, std::string("a\0b", 3)}, {"/moved", true, "1"},  {"/missing", false, ""},
      {"/gone", false, ""},           {"/loop", false, ""},
  };
  for (const Case& c : cases) {
    auto body = services::HttpFetch(server.Url(c.path));
    EXPECT_EQ(body.has_value(), c.fetched) << c.path;
    if (body) {
      EXPECT_EQ(AsText(*body), c.body) << c.path;
    }
  }
}

TEST_F(HttpFetch, RefusesOtherSchemesAndBadAddresses) {
  EXPECT_FALSE(services::HttpFetch("file:///etc/hostname"));
  EXPECT_FALSE(services::HttpFetch("ftp://127.0.0.1/x"));
  EXPECT_FALSE(services::HttpFetch(""));
  EXPECT_FALSE(services::HttpFetch("not an address"));
}

TEST_F(HttpFetch, RedirectToAnotherSchemeIsNotFollowed) {
  LocalHttpServer server;
  server.Set("/to-file", {302, "", "file:///etc/hostname"});
  EXPECT_FALSE(services::HttpFetch(server.Url("/to-file")));
}

TEST_F(HttpFetch, UnreachablePortFails) {
  int port = platform::testing::UnusedLocalPort();
  EXPECT_FALSE(services::HttpFetch("http://127.0.0.1:" + std::to_string(port) + "/ver.txt"));
}

// The time-out is program time; a scaled clock keeps the test short.
TEST_F(HttpFetch, SilentServerTimesOut) {
  platform::SetClockMode(platform::ClockMode::Scaled, 0.02);
  LocalHttpServer server(LocalHttpServer::Mode::Silent);
  EXPECT_FALSE(services::HttpFetch(server.Url("/ver.txt")));
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
