// A small HTTP/1.1 server on 127.0.0.1 for the web view: one request per connection, each
// connection on a thread of its own, answers written by the handler through a Responder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <memory>
#include <string>
#include <thread>

#include "corvane/result.h"

namespace corvane::framework {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  const std::string* header(const std::string& lower_name) const;
};

// Writes one answer. `start` sends the status line and headers (the connection closes after
// the body); `write` sends body bytes as they come.
class Responder {
 public:
  explicit Responder(int fd) : fd_(fd) {}
  bool start(int status, const std::string& content_type, std::optional<size_t> content_length = std::nullopt);
  bool write(std::string_view bytes);
  void respond(int status, const std::string& content_type, std::string_view body);
  bool started() const { return started_; }

 private:
  int fd_;
  bool started_ = false;
};

using HttpHandler = std::function<void(const HttpRequest&, Responder&)>;

class HttpServer {
 public:
  // Listens on 127.0.0.1 at an ephemeral port.
  static Result<std::unique_ptr<HttpServer>> start(HttpHandler handler);
  ~HttpServer();
  uint16_t port() const { return port_; }

 private:
  HttpServer(int fd, uint16_t port, HttpHandler handler);
  void accept_loop();
  void serve(int fd);

  int listen_fd_;
  uint16_t port_;
  HttpHandler handler_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> active_{0};
  std::thread acceptor_;
};

}  // namespace corvane::framework
