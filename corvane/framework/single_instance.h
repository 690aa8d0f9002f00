// The single-instance hand-over: the first copy of the application listens on a per-user
// abstract socket named after the application identifier; a later copy sends it its arguments
// and working folder and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvane::framework {

class SingleInstance {
 public:
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // The listener for the first copy, or nothing after handing over to a running copy.
  static std::unique_ptr<SingleInstance> claim_or_hand_over(const std::string& identifier, Callback on_second_copy);
  ~SingleInstance();

 private:
  SingleInstance(int fd, Callback callback);
  int fd_;
  Callback callback_;
  std::thread listener_;
};

}  // namespace corvane::framework
