#include "corvane/updater/fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "corvane/tests/support/test_env.h"

namespace corvane::updater {
namespace {

// Answers each accepted connection with the next of `answers`.
class LocalServer {
 public:
  explicit LocalServer(std::vector<std::string> answers) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this, answers] {
      for (const std::string& answer : answers) {
        int peer = ::accept(fd_, nullptr, nullptr);
        if (peer < 0) return;
        char buf[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = ::recv(peer, buf, sizeof buf, 0);
          if (n <= 0) break;
          request.append(buf, static_cast<size_t>(n));
        }
        requests_.push_back(request);
        ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(peer);
      }
    });
  }
  ~LocalServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> requests_;

 private:
  int fd_;
  uint16_t port_;
  std::thread thread_;
};

TEST(UpdateFetch, OnlyHttpsOutsideTests) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "latest.json", "{}");
  std::string file_url = "file://" + (dir.path() / "latest.json").string();
  EXPECT_EQ(fetch(file_url).error(), "file addresses are not allowed for updates");
  EXPECT_EQ(fetch("http://127.0.0.1:9/latest.json").error(), "updates are only fetched over HTTPS: http://127.0.0.1:9/latest.json");
  FetchOptions test_only;
  test_only.allow_insecure_for_tests = true;
  EXPECT_EQ(*fetch(file_url, test_only), "{}");
}

TEST(UpdateFetch, FollowsRedirectsAndReportsProgress) {
  LocalServer server({"", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\npackage-abc"});
  // The first answer is filled in once the port is known: a redirect to the second path.
  LocalServer redirect({"HTTP/1.1 302 Found\r\nLocation: " + server.url("/pkg") + "\r\n\r\n"});
  FetchOptions options;
  options.allow_insecure_for_tests = true;
  std::optional<uint64_t> announced;
  size_t received = 0;
  options.on_start = [&](std::optional<uint64_t> length) { announced = length; };
  options.on_chunk = [&](size_t n) { received += n; };
  // The first connection to `server` gets an empty answer: an error, not data.
  EXPECT_FALSE(fetch(server.url("/first"), options).ok());
  auto data = fetch(redirect.url("/latest.json"), options);
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(*data, "package-abc");
  EXPECT_EQ(announced, std::optional<uint64_t>(11));
  EXPECT_EQ(received, 11u);
  ASSERT_EQ(server.requests_.size(), 2u);
  EXPECT_EQ(server.requests_[1].rfind("GET /pkg HTTP/1.0\r\n", 0), 0u);
}

TEST(UpdateFetch, ErrorStatusIsAnError) {
  LocalServer server({"HTTP/1.1 404 Not Found\r\n\r\nmissing"});
  FetchOptions options;
  options.allow_insecure_for_tests = true;
  EXPECT_EQ(fetch(server.url("/latest.json"), options).error(), "the update server answered 404");
}

}  // namespace
}  // namespace corvane::updater
