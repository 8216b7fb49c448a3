// A small HTTP server on 127.0.0.1 and an ephemeral port, for tests. Each path has a
// canned response; a silent server accepts connections and never answers; a stalling
// one reads the request, sends the start of its answer and then holds the connection
// open without another byte: half a header, or a whole header whose body never comes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct CannedResponse {
  int status = 200;
  std::string body;
  std::string location;  // for redirects
};

class LocalHttpServer {
 public:
  enum class Mode { Answer, Silent, HalfHeader, HeaderWithoutBody };

  explicit LocalHttpServer(Mode mode = Mode::Answer) : mode_(mode) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Tests fork children right after this; a thread still starting up at the fork
    // can hold the loader's lock, which the child then waits for forever.
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread_ = std::thread([this, &started] {
      started.set_value();
      Serve();
    });
    running.wait();
  }
  ~LocalHttpServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) close(fd);
    close(listener_);
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void Set(const std::string& path, CannedResponse response) {
    std::lock_guard<std::mutex> guard(lock_);
    responses_[path] = std::move(response);
  }
  int Requests() const { return requests_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd fd{listener_, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ++requests_;
      if (mode_ == Mode::Silent) {
        held_.push_back(connection);  // never answered, closed at the end
        continue;
      }
      if (mode_ == Mode::HalfHeader || mode_ == Mode::HeaderWithoutBody) {
        Stall(connection);
        held_.push_back(connection);
        continue;
      }
      Answer(connection);
      close(connection);
    }
  }

  // Reads the request, then sends only the start of an answer.
  void Stall(int connection) {
    if (ReadRequest(connection).empty()) return;
    std::string start = mode_ == Mode::HalfHeader ? "HTTP/1.1 200 OK\r\nContent-Le"
                                                  : "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n";
    send(connection, start.data(), start.size(), MSG_NOSIGNAL);
  }

  std::string ReadRequest(int connection) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd fd{connection, POLLIN, 0};
      if (poll(&fd, 1, 2000) <= 0) return {};
      ssize_t n = read(connection, buffer, sizeof buffer);
      if (n <= 0) return {};
      request.append(buffer, static_cast<size_t>(n));
    }
    return request;
  }

  void Answer(int connection) {
    std::string request = ReadRequest(connection);
    if (request.empty()) return;
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    CannedResponse response{404, "not found", ""};
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto found = responses_.find(path);
      if (found != responses_.end()) response = found->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " X\r\nContent-Length: " +
                       std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
    if (!response.location.empty()) head += "Location: " + response.location + "\r\n";
    std::string all = head + "\r\n" + response.body;
    size_t sent = 0;
    while (sent < all.size()) {
      ssize_t n = send(connection, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex lock_;
  std::map<std::string, CannedResponse> responses_;
  std::vector<int> held_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound, then closed again.
inline int UnusedLocalPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace testing_support
