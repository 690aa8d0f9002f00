/*
 * Probes whether a loopback port can be bound, and opens TCP connections to one within a time
 * limit. connect uses a non-blocking descriptor so that poll can bound the wait, then puts it back
 * into blocking mode. set_timeouts bounds the later sends and reads, so it belongs between connect
 * and the first transfer. read_to_end knows no message length and relies on the peer closing.
 */
#include "corvane/platform/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "corvane/platform/fd_io.h"

namespace corvane::platform {

bool loopback_port_taken(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // As a server binds: connections of an earlier server still closing do not count.
  int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Only EADDRINUSE counts as taken; another bind failure, such as EACCES on a privileged port,
  // gives false. errno is read here, before close can change it.
  bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return taken;
}

std::optional<LoopbackSocket> LoopbackSocket::connect(uint16_t port, std::chrono::microseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  // Owns fd from here on, so the early returns below close it.
  LoopbackSocket socket(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return std::nullopt;
    // Wait for the connect to finish: writable, or an error or hang-up reported on the socket.
    pollfd writable{fd, POLLOUT, 0};
    // Rounded up because poll takes whole milliseconds: 350000 us gives 350, and 1 us gives 1
    // instead of a poll that does not wait.
    int limit_ms = static_cast<int>((timeout.count() + 999) / 1000);
    int ready;
    do {
      ready = ::poll(&writable, 1, limit_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::nullopt;
    // A refused connect wakes poll as well, so being ready does not mean being connected; SO_ERROR
    // holds the outcome.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) return std::nullopt;
  }
  int flags = ::fcntl(fd, F_GETFL);
  // On a non-blocking descriptor recv would fail with EAGAIN before the answer arrives, and
  // read_to_end would give nothing.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

LoopbackSocket::~LoopbackSocket() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  // The remainder goes into microseconds: 1500 ms becomes 1 s and 500000 us. Zero gives a zero
  // timeval, which these socket options take as no timeout.
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

}  // namespace

void LoopbackSocket::set_timeouts(std::chrono::milliseconds receive, std::chrono::milliseconds send) {
  timeval r = to_timeval(receive), s = to_timeval(send);
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s);
}

bool LoopbackSocket::send_all(std::string_view bytes) { return platform::send_all(fd_, bytes); }

std::optional<std::string> LoopbackSocket::read_to_end() {
  std::string answer;
  char buf[16384];
  for (;;) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      answer.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return answer;
    if (errno == EINTR) continue;
    // Counts as the end of the stream and keeps what was collected; a timeout (EAGAIN) falls
    // through and drops it.
    if (errno == ESHUTDOWN || errno == ENOTCONN) return answer;
    return std::nullopt;
  }
}

}  // namespace corvane::platform
