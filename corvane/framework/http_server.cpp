/*
 * Accepts loopback connections on one thread and serves each on a detached thread of its own.
 * There serve reads head and body, builds an HttpRequest and passes it with a Responder to the
 * handler, which can therefore run on several threads at once. The thread that called serve closes
 * the socket, so neither the handler nor the Responder does. active_ counts the connection
 * threads, and the destructor waits for it to reach zero after the acceptor has ended.
 */
#include "corvane/framework/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "corvane/platform/fd_io.h"
#include "corvane/platform/system_error.h"

namespace corvane::framework {

namespace {

// Tested between reads while the blank line is still missing, so the collected data can pass it by
// up to one 16 KiB buffer.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 4 * 1024 * 1024;

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Error";
  }
}

// Changes ASCII letters only, whatever the locale.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// The name must already be lower-case, as serve stores it: "Content-Length" finds nothing. The
// pointer is valid as long as the request's header entry.
const std::string* HttpRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? nullptr : &it->second;
}

bool Responder::start(int status, const std::string& content_type, std::optional<size_t> content_length) {
  // Set before sending, so started() is true even when the send fails partway.
  started_ = true;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  head += "Content-Type: " + content_type + "\r\n";
  // Without a length, the client knows the body has ended when the connection closes.
  if (content_length) head += "Content-Length: " + std::to_string(*content_length) + "\r\n";
  head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  return platform::send_all(fd_, head);
}

bool Responder::write(std::string_view bytes) { return platform::send_all(fd_, bytes); }

void Responder::respond(int status, const std::string& content_type, std::string_view body) {
  if (start(status, content_type, body.size())) write(body);
}

Result<std::unique_ptr<HttpServer>> HttpServer::start(HttpHandler handler) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return error(platform::last_system_error_text());
  // The port stays zero, so the kernel picks a free one; getsockname then reads it back into the
  // same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Read before close, which may change errno.
    std::string why = platform::last_system_error_text();
    ::close(fd);
    return error(why);
  }
  return std::unique_ptr<HttpServer>(new HttpServer(fd, ntohs(address.sin_port), std::move(handler)));
}

HttpServer::HttpServer(int fd, uint16_t port, HttpHandler handler)
    : listen_fd_(fd), port_(port), handler_(std::move(handler)) {
  // Started in the body, when the members the loop reads are already set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Joined before the wait below: from here on no new connection can raise active_.
  acceptor_.join();
  ::close(listen_fd_);
  // Connection threads use this object; wait for the last one.
  while (active_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void HttpServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call, or a client that gave up before it was accepted, is no reason to stop
      // listening.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Counted here and not in the new thread, so the destructor cannot miss a thread that has yet
    // to run.
    ++active_;
    std::thread([this, fd] {
      serve(fd);
      ::close(fd);
      // The thread's last use of this object, as the destructor may finish once the count is zero.
      --active_;
    }).detach();
  }
}

void HttpServer::serve(int fd) {
  // Ten seconds for each recv, not for the whole request. A timeout makes recv fail, and the
  // connection ends without an answer.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  Responder responder(fd);
  std::string data;
  char buf[16384];
  size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHead) return responder.respond(413, "text/plain", "request head too large");
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
  }
  HttpRequest request;
  std::string head = data.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  // The target lies between the first and the last space: in "GET /a?b HTTP/1.1" they are at 3 and
  // 8, which leaves the four characters "/a?b". A single space makes both equal and is refused.
  size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return responder.respond(400, "text/plain", "bad request line");
  request.method = request_line.substr(0, sp1);
  request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  // `pos` stands on the line break before the next header; it is npos from the start when the head
  // is only a request line.
  for (size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
    size_t start = pos + 2;
    size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      size_t first = value.find_first_not_of(" \t");
      value = first == std::string::npos ? "" : value.substr(first);
      // A repeated header replaces the earlier one, so the last value counts.
      request.headers[lower(line.substr(0, colon))] = value;
    }
    pos = end;
  }
  size_t body_length = 0;
  if (const std::string* length = request.header("content-length")) {
    body_length = std::strtoull(length->c_str(), nullptr, 10);
    if (body_length > kMaxBody) return responder.respond(413, "text/plain", "request body too large");
  }
  // Body bytes may have arrived with the head; they begin after the four characters of the blank
  // line.
  request.body = data.substr(head_end + 4);
  while (request.body.size() < body_length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.body.append(buf, static_cast<size_t>(n));
  }
  // Cuts off bytes beyond the declared length; without a Content-Length the body becomes empty.
  request.body.resize(body_length);
  handler_(request, responder);
}

}  // namespace corvane::framework
