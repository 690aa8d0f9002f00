// A TCP connection to a port on 127.0.0.1 with a bounded connect, per-read and per-send
// timeouts; closed when the object goes away.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// Whether another socket holds `port` on 127.0.0.1 (it listens there, or is bound to it): a
// server started now could not take it.
bool loopback_port_taken(uint16_t port);

class LoopbackSocket {
 public:
  // Nothing when the connect fails or does not complete within `timeout`.
  static std::optional<LoopbackSocket> connect(uint16_t port, std::chrono::microseconds timeout);

  LoopbackSocket(LoopbackSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LoopbackSocket& operator=(LoopbackSocket&&) = delete;
  LoopbackSocket(const LoopbackSocket&) = delete;
  ~LoopbackSocket();

  // Errors in setting the timeouts are ignored.
  void set_timeouts(std::chrono::milliseconds receive, std::chrono::milliseconds send);
  // Sends everything, continuing after partial sends and retrying interrupted ones. False on
  // a send error or a send that accepted no bytes.
  bool send_all(std::string_view bytes);
  // Reads until the peer closes the connection. Nothing on a read error or timeout.
  std::optional<std::string> read_to_end();

 private:
  explicit LoopbackSocket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace corvane::platform
