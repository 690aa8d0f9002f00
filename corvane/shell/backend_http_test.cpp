#include "corvane/shell/backend_http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "corvane/tests/support/test_env.h"

namespace corvane::shell {
namespace {

// Accepts one connection, reads the request head and lets `reply` act on the socket.
class OneShotServer {
 public:
  explicit OneShotServer(std::function<void(int fd)> reply) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listen_fd_, 4);
    thread_ = std::thread([this, reply] {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      char buf[4096];
      while (request_.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request_.append(buf, static_cast<size_t>(n));
      }
      reply(fd);
      ::close(fd);
    });
  }
  ~OneShotServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  uint16_t port() const { return port_; }
  const std::string& request() const { return request_; }

 private:
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string request_;
};

void send_text(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

TEST(BackendHttp, SendsTheFixedRequestAndReturnsTheRawAnswer) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"instance_id\":\"42-7\"}";
  std::optional<std::string> got;
  {
    OneShotServer server([&](int fd) { send_text(fd, answer); });
    got = backend_http_request("POST", "/api/app/prepare-exit?instance_id=42-7", 2, server.port());
    EXPECT_EQ(server.request(),
              "POST /api/app/prepare-exit?instance_id=42-7 HTTP/1.1\r\nHost: 127.0.0.1:19871\r\n"
              "Connection: close\r\nContent-Length: 0\r\n\r\n");
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, answer);
}

TEST(BackendHttp, ImmediateCloseIsAnEmptyAnswer) {
  OneShotServer server([](int) {});
  auto got = backend_http_request("GET", "/api/app/runtime-state", 2, server.port());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "");
}

TEST(BackendHttp, FailuresGiveNothing) {
  {
    SCOPED_TRACE("answer that is not UTF-8");
    OneShotServer server([](int fd) { send_text(fd, "HTTP/1.1 200 OK\r\n\r\n\xFF\xFE"); });
    EXPECT_FALSE(backend_http_request("GET", "/", 2, server.port()).has_value());
  }
  {
    SCOPED_TRACE("connection kept open past the read timeout: the partial answer is lost");
    OneShotServer server([](int fd) {
      send_text(fd, "HTTP/1.1 200 OK\r\n\r\npartial");
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend_http_request("GET", "/", 1, server.port()).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  }
  {
    SCOPED_TRACE("nothing listening");
    EXPECT_FALSE(backend_http_request("GET", "/", 2, testing::free_port()).has_value());
  }
}

}  // namespace
}  // namespace corvane::shell
