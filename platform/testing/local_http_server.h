// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests: fixed answers
// by path (the query left out), every request it read recorded. A silent server
// accepts connections and never answers; a stalling one reads the request, sends the
// start of its answer and then holds the connection open without another byte: half
// a header, or a whole header whose body never comes.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

struct CannedResponse {
  int status = 200;
  std::string body;
  std::string location;  // for redirects
  std::string type = "text/html; charset=utf-8";
};

class LocalHttpServer {
 public:
  enum class Mode { Answer, Silent, HalfHeader, HeaderWithoutBody };
  struct Request {
    std::string method;
    std::string path;  // with its query
    std::string body;
  };

  explicit LocalHttpServer(Mode mode = Mode::Answer);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  void Set(const std::string& path, CannedResponse response);
  // A page: status 200 with body.
  void Route(const std::string& path, const std::string& body, const std::string& type = "text/html; charset=utf-8");
  // Connections accepted, answered or not.
  int Connections() const { return connections_; }
  // The requests read, in order.
  std::vector<Request> Requests();

 private:
  void Serve();
  bool ReadRequest(int connection, Request& request);
  void Stall(int connection);
  void Answer(int connection);

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex lock_;  // guards responses_ and requests_
  std::map<std::string, CannedResponse> responses_;
  std::vector<Request> requests_;
  std::vector<int> held_;  // connections left unanswered, closed at the end
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound, then closed again.
int UnusedLocalPort();

// Leaves out the proxies of the environment, so that none stands between a test and
// its own server.
void WithoutProxies();

}  // namespace platform::testing
