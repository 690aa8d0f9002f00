/*
 * Sends one request without a body over a fresh loopback connection and returns the raw answer,
 * and condenses such an answer into a log line. "Connection: close" and read_to_end belong
 * together: the server's closing marks the end, and the answer's own Content-Length is not looked
 * at.
 */
#include "corvane/shell/backend_http.h"

#include "corvane/platform/loopback_socket.h"
#include "corvane/text.h"

namespace corvane::shell {

std::optional<std::string> backend_http_request(std::string_view method, std::string_view path, int read_timeout_s,
                                                uint16_t port, std::string_view locale) {
  using namespace std::chrono;
  auto socket = platform::LoopbackSocket::connect(port, microseconds(350000));
  if (!socket) return std::nullopt;
  // Widened before multiplying, so that a large number of seconds does not overflow int.
  socket->set_timeouts(milliseconds(static_cast<int64_t>(read_timeout_s) * 1000), milliseconds(2000));
  // The Host header names the backend's fixed address even when a test points us elsewhere.
  std::string request = fill("{} {} HTTP/1.1\r\nHost: 127.0.0.1:19871\r\nConnection: close\r\nContent-Length: 0\r\n",
                             {method, path});
  if (!locale.empty()) request += fill("X-CS2-Quorvis-Locale: {}\r\n", {locale});
  request += "\r\n";
  if (!socket->send_all(request)) return std::nullopt;
  auto answer = socket->read_to_end();
  // An empty answer is not a failure: a server that closes at once gives "".
  if (!answer || !is_valid_utf8(*answer)) return std::nullopt;
  return answer;
}

std::string answer_summary(std::string_view answer) {
  size_t split = answer.find("\r\n\r\n");
  // Without a blank line split is npos, so head is the whole answer and no body is added.
  std::string_view head = answer.substr(0, split);
  std::string line(head.substr(0, head.find("\r\n")));
  if (split != std::string_view::npos) {
    std::string_view body = trim(answer.substr(split + 4));
    if (!body.empty()) {
      line += ' ';
      for (char c : body) line += (c == '\r' || c == '\n') ? ' ' : c;
    }
  }
  return line;
}

}  // namespace corvane::shell
