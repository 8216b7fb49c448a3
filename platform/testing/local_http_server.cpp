/*
 * Runs a loopback HTTP server on one background thread that takes connections one after another
 * and, by mode, answers them from a path table, stalls after part of a reply, or holds them
 * unread. The constructor binds port 0, reads back the port the kernel chose and returns only once
 * the thread runs. The destructor sets stop_, which Serve notices within a poll slice, joins, and
 * only then closes the held connections. Requests read are recorded under lock_, which also guards
 * the table that Set and Route fill from the test's thread.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <future>

namespace platform::testing {
namespace {

// A client silent this long makes ReadRequest give up, so one stalled client cannot keep the
// serving thread from the next connection or from stopping.
constexpr int kReadLimitMs = 2000;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// Any code not listed gets the generic phrase, e.g. 418 goes out as "HTTP/1.1 418 Status".
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// send may write fewer bytes than asked, hence the loop; an error or a closed peer ends it
// silently, and MSG_NOSIGNAL keeps a hung-up peer from raising SIGPIPE in the test process.
void SendAll(int connection, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

LocalHttpServer::LocalHttpServer(Mode mode) : mode_(mode) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  // Port 0 lets the kernel pick a free ephemeral port, which BoundPort then reads so Url can name
  // it.
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  port_ = BoundPort(listener_);
  // Tests fork children right after this; a thread still starting up at the fork can
  // hold the loader's lock, which the child then waits for for ever.
  std::promise<void> started;
  std::future<void> running = started.get_future();
  thread_ = std::thread([this, &started] {
    started.set_value();
    Serve();
  });
  running.wait();
}

LocalHttpServer::~LocalHttpServer() {
  stop_ = true;
  thread_.join();
  // Only the serving thread appends to held_, so it is read only after the join.
  for (int fd : held_) close(fd);
  close(listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::Set(const std::string& path, CannedResponse response) {
  std::lock_guard<std::mutex> guard(lock_);
  responses_[path] = std::move(response);
}

void LocalHttpServer::Route(const std::string& path, const std::string& body, const std::string& type) {
  Set(path, CannedResponse{200, body, "", type});
}

std::vector<LocalHttpServer::Request> LocalHttpServer::Requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void LocalHttpServer::Serve() {
  while (!stop_) {
    pollfd fd{listener_, POLLIN, 0};
    // The 50 ms slice bounds how long the destructor waits for the loop to see stop_.
    if (poll(&fd, 1, 50) <= 0) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++connections_;
    switch (mode_) {
      case Mode::Silent:
        held_.push_back(connection);
        break;
      case Mode::HalfHeader:
      case Mode::HeaderWithoutBody:
        Stall(connection);
        held_.push_back(connection);
        break;
      case Mode::Answer:
        Answer(connection);
        close(connection);
        break;
    }
  }
}

// The request line, the header and as much body as the header announces.
bool LocalHttpServer::ReadRequest(int connection, Request& request) {
  std::string data;
  char chunk[4096];
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  // Reads until the blank line ending the header has come and the body it announces has arrived: a
  // header ending at offset 100 with Content-Length 10 needs 100 + 4 + 10 = 114 bytes.
  while (headerEnd == std::string::npos || data.size() < headerEnd + 4 + contentLength) {
    pollfd fd{connection, POLLIN, 0};
    if (poll(&fd, 1, kReadLimitMs) <= 0) return false;
    ssize_t n = recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    data.append(chunk, static_cast<size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      std::string header = data.substr(0, headerEnd);
      // Lowercased so any spelling of the field matches; searching from a preceding CRLF skips the
      // request line and fields that merely end in content-length, and 17 is the length of that
      // search text.
      for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t at = header.find("\r\ncontent-length:");
      if (at != std::string::npos) contentLength = std::strtoul(header.c_str() + at + 17, nullptr, 10);
    }
  }
  // The method runs to the first space and the path, query included, to the second; bytes after
  // the announced body are dropped.
  size_t methodEnd = data.find(' ');
  size_t pathEnd = data.find(' ', methodEnd + 1);
  request.method = data.substr(0, methodEnd);
  request.path = data.substr(methodEnd + 1, pathEnd - methodEnd - 1);
  request.body = data.substr(headerEnd + 4, contentLength);
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(request);
  return true;
}

void LocalHttpServer::Stall(int connection) {
  Request request;
  if (!ReadRequest(connection, request)) return;
  SendAll(connection, mode_ == Mode::HalfHeader ? "HTTP/1.1 200 OK\r\nContent-Le"
                                                : "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n");
}

void LocalHttpServer::Answer(int connection) {
  Request request;
  if (!ReadRequest(connection, request)) return;
  CannedResponse response{404, "not found", "", "text/plain"};
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The query is left out of the lookup, so "/a?b=1" finds the entry for "/a"; the entry is
    // copied under the lock so Set may run meanwhile.
    auto found = responses_.find(request.path.substr(0, request.path.find('?')));
    if (found != responses_.end()) response = found->second;
  }
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) +
                     "\r\nContent-Type: " + response.type + "\r\nContent-Length: " +
                     std::to_string(response.body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n";
  if (!response.location.empty()) head += "Location: " + response.location + "\r\n";
  SendAll(connection, head + "\r\n" + response.body);
}

// Binds without listening, so once closed the port refuses connections until something else takes
// it.
int UnusedLocalPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int port = BoundPort(fd);
  close(fd);
  return port;
}

void WithoutProxies() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
}

}  // namespace platform::testing
