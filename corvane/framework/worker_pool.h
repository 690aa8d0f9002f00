// A fixed set of worker threads taking jobs in order from a bounded queue. A full queue or a
// stopped pool refuses the job. Stopping waits a bounded time for the running jobs; workers
// still busy after it are left to end on their own (they keep the pool's state alive).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "corvane/result.h"

namespace corvane::framework {

class WorkerPool {
 public:
  WorkerPool(size_t threads, size_t max_queued);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  Status submit(std::function<void()> job);
  // Refuses new jobs, drops queued ones and waits up to `limit` for running ones; false when
  // a job was still running then.
  bool stop(std::chrono::milliseconds limit);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane::framework
