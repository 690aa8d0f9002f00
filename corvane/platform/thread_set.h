// Threads the application starts for the shell's logic (the backend supervisor, exit checks),
// kept so that it can wait for them before it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "corvane/result.h"

namespace corvane::platform {

class ThreadSet {
 public:
  ThreadSet() = default;
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;
  ~ThreadSet();

  Status spawn(std::function<void()> body);
  // Waits up to `limit` for every thread; false when one was still running (it is left to end
  // on its own).
  bool join_all(std::chrono::milliseconds limit);

 private:
  // Shared with the threads, which may outlive the set.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
  };
  struct Entry {
    std::thread thread;
    std::shared_ptr<bool> finished;  // guarded by the state's mutex
  };
  void reap_finished();  // with the state's mutex held

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::list<Entry> entries_;  // guarded by the state's mutex
};

}  // namespace corvane::platform
