/*
 * Runs one thread that serves as many connections as there are behaviours, one at a time and in
 * order, and keeps each request head for the test to read.
 */
#include "corvane/tests/support/scripted_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "corvane/platform/fd_io.h"
#include "corvane/tests/support/test_env.h"

namespace corvane::testing {

ScriptedServer::ScriptedServer(std::vector<Behaviour> behaviours) {
  // The port is known before the thread starts, so url() works as soon as the object exists.
  fd_ = listen_loopback(&port_);
  thread_ = std::thread([this, behaviours] {
    for (const Behaviour& behaviour : behaviours) {
      int peer = ::accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(peer, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the behaviour answers, so a client that has its answer will find its
        // request in requests().
        requests_.push_back(request);
      }
      behaviour(peer);
      ::close(peer);
    }
  });
}

ScriptedServer::~ScriptedServer() {
  ::shutdown(fd_, SHUT_RDWR);
  // The shutdown above wakes a blocked accept; the descriptor is closed after the join because the
  // thread still uses it.
  thread_.join();
  ::close(fd_);
}

ScriptedServer::Behaviour ScriptedServer::answer(std::string text) {
  return [text](int fd) { platform::send_all(fd, text); };
}

std::vector<std::string> ScriptedServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace corvane::testing
