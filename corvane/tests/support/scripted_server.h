// A loopback test server: accepts connections one after another, reads each request head and
// hands the connection to the next scripted behaviour (answer, stay silent, close at once…).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

class ScriptedServer {
 public:
  using Behaviour = std::function<void(int fd)>;
  explicit ScriptedServer(std::vector<Behaviour> behaviours);
  ~ScriptedServer();

  // Sends `text` and closes.
  static Behaviour answer(std::string text);

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The request heads received so far.
  std::vector<std::string> requests();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace corvane::testing
