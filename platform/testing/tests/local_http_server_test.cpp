// The kit's HTTP server as a client meets it: answers by path, the requests it read
// (a body split over several reads included), and servers that never answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/local_http_server.h"

namespace {

using platform::testing::LocalHttpServer;

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the pieces one after another and reads until the server closes, falls silent
// for limitMs, or (when given) has sent enough bytes.
std::string Exchange(int port, const std::vector<std::string>& pieces, int limitMs = 3000, size_t enough = 0) {
  int fd = Connect(port);
  if (fd < 0) return "(no connection)";
  for (const std::string& piece : pieces) {
    send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    usleep(20000);
  }
  std::string answer;
  char buffer[4096];
  pollfd wait{fd, POLLIN, 0};
  while ((enough == 0 || answer.size() < enough) && poll(&wait, 1, limitMs) > 0) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
std::string Body(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

TEST(LocalHttpServer, AnswersByPathAndRecordsWhatItRead) {
  LocalHttpServer server;
  server.Route("/page", "<p>page</p>");
  server.Set("/moved", {302, "", "/page"});
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string status;
    std::string body;
    LocalHttpServer::Request recorded;
  } cases[] = {
      {"a page, its query left out of the routing",
       {"GET /page?a=1 HTTP/1.1\r\nHost: x\r\n\r\n"},
       "HTTP/1.1 200 OK",
       "<p>page</p>",
       {"GET", "/page?a=1", ""}},
      {"a redirect", {"GET /moved HTTP/1.1\r\n\r\n"}, "HTTP/1.1 302 Found", "", {"GET", "/moved", ""}},
      {"an unknown path", {"GET /none HTTP/1.1\r\n\r\n"}, "HTTP/1.1 404 Not Found", "not found", {"GET", "/none", ""}},
      {"a form's body, split over the header and two more pieces",
       {"POST /page HTTP/1.1\r\nContent-Length: 7\r\n\r\na=", std::string("1\0b", 3), "=2"},
       "HTTP/1.1 200 OK",
       "<p>page</p>",
       {"POST", "/page", std::string("a=1\0b=2", 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = server.Requests().size();
    std::string answer = Exchange(server.Port(), c.pieces);
    EXPECT_EQ(StatusLine(answer), c.status) << answer;
    EXPECT_EQ(Body(answer), c.body);
    if (c.status.find(" 302 ") != std::string::npos) {
      EXPECT_NE(answer.find("\r\nLocation: /page\r\n"), std::string::npos) << answer;
    }
    std::vector<LocalHttpServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, c.recorded.method);
    EXPECT_EQ(requests.back().path, c.recorded.path);
    EXPECT_EQ(requests.back().body, c.recorded.body);
  }
  EXPECT_EQ(server.Connections(), 4);
}

TEST(LocalHttpServer, HangingServersHoldTheConnection) {
  struct Case {
    LocalHttpServer::Mode mode;
    std::string answer;  // all that comes before the server falls silent
    size_t recorded;     // requests read
  } cases[] = {
      {LocalHttpServer::Mode::Silent, "", 0},
      {LocalHttpServer::Mode::HalfHeader, "HTTP/1.1 200 OK\r\nContent-Le", 1},
      {LocalHttpServer::Mode::HeaderWithoutBody, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    LocalHttpServer server(c.mode);
    // A stalling server is read up to the start it sends; a silent one for a moment.
    int limitMs = c.answer.empty() ? 300 : 5000;
    EXPECT_EQ(Exchange(server.Port(), {"GET /ver.txt HTTP/1.1\r\n\r\n"}, limitMs, c.answer.size()), c.answer);
    for (int waited = 0; server.Connections() == 0 && waited < 5000; waited += 10) usleep(10000);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Requests().size(), c.recorded);
  }
}

}  // namespace
