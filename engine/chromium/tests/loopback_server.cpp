/*
 * Serves HTTP/1.1 for tests on a loopback port the kernel picks. A background thread accepts one
 * connection at a time, reads a single request, records its method, path and body, and answers
 * from the table of paths set by Route, with 404 for any other path. Route, Requests and the
 * serving thread share routeLock. Every answer closes its connection, and the destructor stops the
 * thread before it closes the listening socket.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

// Port 0 lets the kernel choose a free port, which getsockname reads back. The thread starts last,
// once port is set.
LoopbackServer::LoopbackServer() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 16);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  thread = std::thread(&LoopbackServer::Serve, this);
}

// Serve sees the flag within one 50 ms poll; joining before close keeps the thread from polling a
// closed descriptor.
LoopbackServer::~LoopbackServer() {
  stopping.store(true);
  thread.join();
  close(listener);
}

void LoopbackServer::Route(const std::string& path, const std::string& body, const std::string& type) {
  std::lock_guard<std::mutex> hold(routeLock);
  routes[path] = {type, body};
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<LoopbackServer::Request> LoopbackServer::Requests() {
  std::lock_guard<std::mutex> hold(routeLock);
  return requests;
}

// Clients are answered one at a time on this thread; the poll timeout is what lets the loop notice
// stopping.
void LoopbackServer::Serve() {
  while (!stopping.load()) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    close(client);
  }
}

// Reads until the blank line ending the headers plus Content-Length body bytes have arrived. After
// 2 s of silence or a closed peer it returns without recording or answering anything.
void LoopbackServer::Answer(int client) {
  std::string data;
  char chunk[4096];
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  while (true) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    data.append(chunk, static_cast<size_t>(n));
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        // The headers are searched in a lowercased copy so that any capitalisation matches; 15 is
        // the length of "content-length:". For example, "Content-Length: 7" gives 7, and with no
        // such header the body is taken as empty.
        std::string lower = data.substr(0, headerEnd);
        for (auto& c : lower) c = static_cast<char>(tolower(c));
        size_t at = lower.find("content-length:");
        if (at != std::string::npos) contentLength = strtoul(lower.c_str() + at + 15, nullptr, 10);
      }
    }
    // The 4 counts the CRLFCRLF: with headerEnd 100 and length 7, the loop stops once 111 bytes
    // are in.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
  }
  Request request;
  size_t space1 = data.find(' ');
  size_t space2 = data.find(' ', space1 + 1);
  request.method = data.substr(0, space1);
  request.path = data.substr(space1 + 1, space2 - space1 - 1);
  request.body = data.substr(headerEnd + 4, contentLength);
  // Routing ignores the query, so "/form?q=1" is served by "/form", while the recorded path keeps
  // it.
  std::string path = request.path.substr(0, request.path.find('?'));
  std::string status = "200 OK", type = "text/plain", body = "not found";
  {
    std::lock_guard<std::mutex> hold(routeLock);
    // Every request is recorded, including those that get 404.
    requests.push_back(request);
    auto found = routes.find(path);
    if (found != routes.end()) {
      type = found->second.first;
      body = found->second.second;
    } else {
      status = "404 Not Found";
    }
  }
  std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
  size_t sent = 0;
  while (sent < reply.size()) {
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; the loop finishes partial
    // sends and gives up on an error.
    ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}
