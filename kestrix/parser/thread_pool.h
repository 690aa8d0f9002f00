// ThreadPool: the process-wide work-stealing pool of the parse driver. Each worker keeps a
// deque of range tasks; a worker splits its range in halves, keeps the left half and leaves
// the right one for itself or a thief, so idle workers take the largest pieces left.
// Worker count: the environment variable KESTRIX_WORKERS (a positive integer), read when the
// process-wide pool is built; otherwise one worker per logical processor.
// A forked child has none of its parent's workers: it forgets the parent's pool (see
// instance()) and builds its own on first use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrix {

class ThreadPool {
 public:
  // The process-wide pool, built on first use with configured_worker_count() workers. In the
  // child of a fork the parent's pool is forgotten, never touched again (its workers are gone
  // and one of them may have held its locks at the fork), and the child's first use builds a
  // new one. The pool lives until the process ends.
  static ThreadPool& instance();
  // The worker count instance() uses: KESTRIX_WORKERS when it holds an integer from 1 to
  // 1024, else the number of logical processors (at least 1).
  static size_t configured_worker_count();

  explicit ThreadPool(size_t workers);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  size_t worker_count() const { return workers_.size(); }

  // Runs body(begin, end) over pieces of [0, n) that together cover it once, splitting
  // ranges longer than `grain` in halves, and returns when every piece has run. Called from
  // outside the pool the caller blocks; from a worker, the worker runs tasks while it waits.
  // The first exception a piece throws is rethrown here after all pieces have finished.
  void parallel_for(size_t n, size_t grain, const std::function<void(size_t begin, size_t end)>& body);

 private:
  struct Group;
  struct Task {
    size_t begin = 0;
    size_t end = 0;
    Group* group = nullptr;
  };
  struct Worker {
    std::mutex mutex;
    std::deque<Task> tasks;  // the owner takes from the back, thieves from the front
  };

  void worker_loop(size_t self);
  bool try_run_one(size_t self);
  void run_task(size_t self, Task task);
  void push(size_t self, Task task);
  bool pop_own(size_t self, Task& task);
  bool steal(size_t self, Task& task);

  std::vector<std::unique_ptr<Worker>> queues_;  // one per worker, plus one for outside callers
  std::vector<std::thread> workers_;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  size_t pending_ = 0;  // tasks queued and not yet taken (guarded by wake_mutex_)
  bool stopping_ = false;
};

}  // namespace kestrix
