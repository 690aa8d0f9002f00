// Tasks for the main thread, which runs the toolkit's event loop: any thread may post one; the
// loop runs them in order. Once the loop has ended the queue is closed: queued tasks are
// dropped (their captures released) and later posts fail, so no task runs against an object
// that is gone.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "corvane/result.h"

namespace corvane::framework {

class MainThread {
 public:
  // The calling thread is the main thread.
  MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;
  ~MainThread();

  Status post(std::function<void()> task);
  bool is_current() const { return std::this_thread::get_id() == id_; }
  // Drops what is queued; later posts fail. On the main thread.
  void close();

  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
  std::thread::id id_;
};

}  // namespace corvane::framework
