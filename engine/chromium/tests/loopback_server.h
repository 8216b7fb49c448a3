// A tiny HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for fixture pages. It
// serves fixed routes and records every request it gets.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string body;
  };

  LoopbackServer();
  ~LoopbackServer();

  void Route(const std::string& path, const std::string& body, const std::string& type = "text/html; charset=utf-8");
  std::string Url(const std::string& path) const;
  std::vector<Request> Requests();
  int Port() const { return port; }

 private:
  void Serve();
  void Answer(int client);

  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::mutex routeLock;  // guards routes and requests
  std::map<std::string, std::pair<std::string, std::string>> routes;
  std::vector<Request> requests;
};
