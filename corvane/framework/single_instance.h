// The single-instance hand-over. The first copy of the application takes a lock file in the
// user's private run-time folder (the system frees it when that copy ends, however it ends)
// and, holding it, replaces any socket a crashed copy left and listens there. A later copy
// sends its arguments and working folder to that socket and waits for the running copy's
// acknowledgement. Only peers of the same user are heard.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/result.h"

namespace corvane::framework {

class SingleInstance {
 public:
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // The running copy's listener; `on_second_copy` runs on the listener's thread. An error when
  // another copy holds the lock.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::string& identifier, Callback on_second_copy);

  // Hands this copy's arguments to the running copy; false when none answered within `patience`.
  static bool hand_over(const std::string& identifier, std::chrono::milliseconds patience);

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // Stops listening, removes the socket and gives up the lock.
  ~SingleInstance();

 private:
  SingleInstance(int lock_fd, int listen_fd, int wake_read, int wake_write, std::string socket_path, Callback callback);
  void listen_loop();

  int lock_fd_;
  int listen_fd_;
  int wake_read_;
  int wake_write_;
  std::string socket_path_;
  Callback callback_;
  std::thread listener_;
};

// The hand-over message: {"args": [...], "cwd": "..."}.
std::string hand_over_message(const std::vector<std::string>& args, const std::string& cwd);
// Reads it back; non-text entries are skipped.
bool parse_hand_over_message(const std::string& text, std::vector<std::string>& args, std::string& cwd);

}  // namespace corvane::framework
