/*
 * Runs queued jobs on threads that share one State, guarded by its mutex. submit appends a job and
 * wakes one worker, which runs it with the mutex released. stop sets the flag, empties the queue
 * and waits for the workers to leave their loops.
 */
#include "corvane/framework/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "corvane/shell/fatal.h"

namespace corvane::framework {

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> jobs;
  size_t max_queued = 0;
  size_t running = 0;
  // Workers that have not left their loop; stop waits for this to reach zero.
  size_t alive = 0;
  bool stopping = false;
  std::vector<std::thread> threads;
};

namespace {

void work(const std::shared_ptr<WorkerPool::State>& state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
    if (state->jobs.empty()) break;  // stopping
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    ++state->running;
    // Released so that other workers can take jobs meanwhile, and so that a job may itself call
    // submit.
    lock.unlock();
    shell::run_thread_body(job);
    job = nullptr;  // its captures go before the pool may count the job as finished
    lock.lock();
    --state->running;
  }
  --state->alive;
  state->idle.notify_all();
}

}  // namespace

WorkerPool::WorkerPool(size_t threads, size_t max_queued) : state_(std::make_shared<State>()) {
  state_->max_queued = max_queued;
  for (size_t i = 0; i < threads; ++i) {
    // Counted before the thread starts, so an early stop cannot see zero while workers are still
    // starting.
    ++state_->alive;
    state_->threads.emplace_back([state = state_] { work(state); });
  }
}

WorkerPool::~WorkerPool() { stop(std::chrono::seconds(5)); }

Status WorkerPool::submit(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->stopping) return error("the application is closing");
  // Only waiting jobs count: with 2 threads and a limit of 3, up to 5 jobs can be held.
  if (state_->jobs.size() >= state_->max_queued) return error("too many requests are waiting; try again");
  state_->jobs.push_back(std::move(job));
  state_->wake.notify_one();
  return ok();
}

bool WorkerPool::stop(std::chrono::milliseconds limit) {
  // Declared outside the locked block, so the dropped jobs' captures are destroyed after the mutex
  // is released.
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // A repeated call, such as the destructor's after an explicit stop, does not wait again.
    if (state_->stopping) return state_->alive == 0;
    state_->stopping = true;
    dropped.swap(state_->jobs);
    state_->wake.notify_all();
    ended = state_->idle.wait_for(lock, limit, [&] { return state_->alive == 0; });
    threads.swap(state_->threads);
  }
  for (auto& t : threads) {
    if (ended) t.join();
    else t.detach();  // the worker holds the state; it ends when its job does
  }
  return ended;
}

}  // namespace corvane::framework
