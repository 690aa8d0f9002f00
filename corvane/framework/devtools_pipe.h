// The browser's DevTools protocol over a pair of pipes (NUL-terminated JSON messages): calls
// with their replies matched by id, and events handed to one listener on the reader thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace corvane::framework {

class DevToolsPipe {
 public:
  // The reply of one call: the `result` object, or the protocol's `error` object.
  struct Reply {
    bool ok = false;
    nlohmann::json body;
  };
  using ReplyHandler = std::function<void(std::optional<Reply>)>;  // nothing when the pipe closed
  using EventHandler = std::function<void(const std::string& method, const nlohmann::json& params,
                                          const std::string& session)>;

  // Takes ownership of both descriptors.
  DevToolsPipe(int write_fd, int read_fd, EventHandler on_event, std::function<void()> on_closed);
  ~DevToolsPipe();

  // Sends a call; `done` runs on the reader thread with the reply.
  void send(const std::string& method, const nlohmann::json& params, const std::string& session, ReplyHandler done);
  // Sends and waits at most `limit`; nothing on timeout or a closed pipe.
  std::optional<Reply> call(const std::string& method, const nlohmann::json& params, const std::string& session = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool closed() const { return closed_; }

 private:
  void read_loop();

  int write_fd_, read_fd_;
  EventHandler on_event_;
  std::function<void()> on_closed_;
  std::mutex mutex_;
  int64_t next_id_ = 1;
  std::map<int64_t, ReplyHandler> pending_;
  std::atomic<bool> closed_{false};
  std::thread reader_;
};

}  // namespace corvane::framework
