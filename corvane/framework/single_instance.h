// The single-instance hand-over: the first copy of the application listens on a socket in the
// user's private run-time folder, named after the application identifier; a later copy sends
// it its arguments and working folder and ends. Only peers of the same user are heard.
#pragma once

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

  // The listener for the first copy, or an empty pointer after handing over to a running copy.
  static Result<std::unique_ptr<SingleInstance>> claim_or_hand_over(const std::string& identifier,
                                                                   Callback on_second_copy);
  ~SingleInstance();

 private:
  SingleInstance(int fd, std::string path, Callback callback);
  int fd_;
  std::string path_;
  Callback callback_;
  std::thread listener_;
};

}  // namespace corvane::framework
