#include "kestrix/parser/thread_pool.h"

#include <pthread.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace kestrix {

struct ThreadPool::Group {
  const std::function<void(size_t, size_t)>* body = nullptr;
  std::atomic<size_t> remaining{0};  // elements not yet run
  std::mutex mutex;
  std::condition_variable done;
  std::exception_ptr failure;
  bool completed = false;  // set under `mutex` by the piece that finishes the group
};

namespace {

// The index of the pool worker running on this thread, or none.
thread_local const ThreadPool* current_pool = nullptr;
thread_local size_t current_worker = 0;

constexpr size_t kMaxWorkers = 1024;

// The process-wide pool: null until its first use, and again in the child of a fork.
std::atomic<ThreadPool*> process_pool{nullptr};

// Runs in the child of every fork, on its one thread. The parent's pool is dropped as it
// stands, neither destroyed nor unlocked: its workers do not exist in the child, and one of
// them may have held a queue's or the wake-up mutex at the moment of the fork.
void forget_parent_pool() { process_pool.store(nullptr, std::memory_order_relaxed); }

// Registered when the library is loaded, so before any pool exists that a fork could copy.
[[maybe_unused]] const int fork_handler_registered = ::pthread_atfork(nullptr, nullptr, forget_parent_pool);

}  // namespace

size_t ThreadPool::configured_worker_count() {
  if (const char* text = std::getenv("KESTRIX_WORKERS")) {
    const std::string_view v(text);
    size_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec == std::errc() && end == v.data() + v.size() && n >= 1 && n <= kMaxWorkers) return n;
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : hw;
}

ThreadPool& ThreadPool::instance() {
  ThreadPool* pool = process_pool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  // Callers that come first at the same moment each build one; the pool published first is
  // kept and the others stop their workers again.
  auto built = std::make_unique<ThreadPool>(configured_worker_count());
  if (process_pool.compare_exchange_strong(pool, built.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *built.release();
  }
  return *pool;
}

ThreadPool::ThreadPool(size_t workers) {
  if (workers == 0) workers = 1;
  for (size_t i = 0; i <= workers; ++i) queues_.push_back(std::make_unique<Worker>());
  workers_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this, i] { worker_loop(i); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(wake_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::push(size_t self, Task task) {
  {
    std::lock_guard lock(queues_[self]->mutex);
    queues_[self]->tasks.push_back(task);
  }
  {
    std::lock_guard lock(wake_mutex_);
    ++pending_;
  }
  wake_.notify_one();
}

bool ThreadPool::pop_own(size_t self, Task& task) {
  Worker& w = *queues_[self];
  std::lock_guard lock(w.mutex);
  if (w.tasks.empty()) return false;
  task = w.tasks.back();
  w.tasks.pop_back();
  return true;
}

bool ThreadPool::steal(size_t self, Task& task) {
  const size_t n = queues_.size();
  for (size_t k = 1; k <= n; ++k) {
    Worker& w = *queues_[(self + k) % n];
    std::lock_guard lock(w.mutex);
    if (w.tasks.empty()) continue;
    task = w.tasks.front();
    w.tasks.pop_front();
    return true;
  }
  return false;
}

bool ThreadPool::try_run_one(size_t self) {
  Task task;
  if (!pop_own(self, task) && !steal(self, task)) return false;
  {
    std::lock_guard lock(wake_mutex_);
    --pending_;
  }
  run_task(self, task);
  return true;
}

void ThreadPool::run_task(size_t self, Task task) {
  Group& group = *task.group;
  // The grain is folded into the group's body range: split down to single pieces of at most
  // `grain` elements, keeping the left half each time.
  while (task.end - task.begin > 1 && group.body != nullptr) {
    const size_t mid = task.begin + (task.end - task.begin) / 2;
    push(self, Task{mid, task.end, task.group});
    task.end = mid;
  }
  try {
    (*group.body)(task.begin, task.end);
  } catch (...) {
    std::lock_guard lock(group.mutex);
    if (!group.failure) group.failure = std::current_exception();
  }
  const size_t ran = task.end - task.begin;
  if (group.remaining.fetch_sub(ran, std::memory_order_acq_rel) == ran) {
    // The waiter may destroy the group once it sees `completed`, which it reads under the
    // mutex: nothing of the group is touched after the unlock.
    std::lock_guard lock(group.mutex);
    group.completed = true;
    group.done.notify_all();
  }
}

void ThreadPool::worker_loop(size_t self) {
  current_pool = this;
  current_worker = self;
  for (;;) {
    {
      std::unique_lock lock(wake_mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_ > 0; });
      if (stopping_) return;
    }
    if (!try_run_one(self)) std::this_thread::yield();
  }
}

void ThreadPool::parallel_for(size_t n, size_t grain, const std::function<void(size_t, size_t)>& body) {
  if (n == 0) return;
  if (grain == 0) grain = 1;
  // Pieces are whole grains: the body sees ranges of grain-sized blocks mapped back to
  // element ranges.
  const size_t blocks = (n + grain - 1) / grain;
  const std::function<void(size_t, size_t)> block_body = [&](size_t b, size_t e) {
    body(b * grain, e * grain < n ? e * grain : n);
  };
  Group group;
  group.body = &block_body;
  group.remaining.store(blocks, std::memory_order_relaxed);

  const bool on_worker = current_pool == this;
  const size_t self = on_worker ? current_worker : workers_.size();
  push(self, Task{0, blocks, &group});
  std::unique_lock lock(group.mutex);
  if (on_worker) {
    while (!group.completed) {
      lock.unlock();
      const bool ran = try_run_one(self);
      lock.lock();
      if (!ran) group.done.wait_for(lock, std::chrono::microseconds(200), [&] { return group.completed; });
    }
  } else {
    group.done.wait(lock, [&] { return group.completed; });
  }
  if (group.failure) std::rethrow_exception(group.failure);
}

}  // namespace kestrix
