#include "kestrix/parser/segment_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "kestrix/parser/thread_pool.h"

namespace kestrix {
namespace {

// What the workers of one run share: the next position of the schedule to take, and, with a
// delivery, which positions are finished and how far they were handed on.
class SegmentRun {
 public:
  SegmentRun(std::span<const size_t> schedule, const SegmentDelivery* delivery)
      : schedule_(schedule), delivery_(delivery), ready_(delivery != nullptr ? schedule.size() : 0),
        window_(delivery != nullptr ? std::max<size_t>(delivery->window, 1) : 0) {
    for (auto& r : ready_) r.store(false, std::memory_order_relaxed);
  }

  // The next position to run; none once the schedule is done or the run stopped.
  std::optional<size_t> take() {
    const size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= schedule_.size() || stopped()) return std::nullopt;
    if (delivery_ != nullptr) {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return stopped() || k < delivered_.load(std::memory_order_acquire) + window_; });
    }
    if (stopped()) return std::nullopt;
    return k;
  }

  // After the slot of position `k` was filled.
  void finished(size_t k) {
    if (delivery_ == nullptr) return;
    ready_[k].store(true, std::memory_order_release);
    if (signals_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    do {
      while (handed_on_ < schedule_.size() && !stopped() && ready_[handed_on_].load(std::memory_order_acquire)) {
        const size_t i = schedule_[handed_on_++];
        try {
          if (!delivery_->deliver(i)) stop();
        } catch (...) {
          fail(std::current_exception());
        }
        {
          std::lock_guard lock(mutex_);
          delivered_.store(handed_on_, std::memory_order_release);
        }
        room_.notify_all();
      }
    } while (signals_.fetch_sub(1, std::memory_order_acq_rel) != 1);
  }

  // Keeps the first exception and stops the run.
  void fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(error);
    }
    stop();
  }

  void rethrow_failure() {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

  bool stopped() const { return stopped_.load(std::memory_order_acquire); }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_.store(true, std::memory_order_release);
    }
    room_.notify_all();
  }

  const std::span<const size_t> schedule_;
  const SegmentDelivery* const delivery_;
  std::atomic<size_t> next_{0};
  std::vector<std::atomic<bool>> ready_;  // by position in the schedule
  std::atomic<size_t> signals_{0};
  size_t handed_on_ = 0;  // read and written by the delivering thread only
  std::atomic<bool> stopped_{false};
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::atomic<size_t> delivered_{0};
  std::exception_ptr failure_;
};

}  // namespace

bool run_segment_jobs(ThreadPool& pool, std::span<const size_t> schedule, SegmentSlots& slots,
                      const std::function<Result<second_pass::SecondPassOutput>(size_t i)>& run,
                      const SegmentDelivery* delivery) {
  SegmentRun shared(schedule, delivery);
  // A throwing job must not leave the others waiting for a slot it never fills.
  auto job = [&](size_t, size_t) {
    while (const std::optional<size_t> k = shared.take()) {
      const size_t i = schedule[*k];
      try {
        slots[i].emplace(run(i));
      } catch (...) {
        shared.fail(std::current_exception());
        return;
      }
      shared.finished(*k);
    }
  };
  const size_t takers = std::min(schedule.size(), pool.worker_count());
  if (takers <= 1) {
    job(0, 1);
  } else {
    pool.parallel_for(takers, 1, job);
  }
  shared.rethrow_failure();
  return !shared.stopped();
}

}  // namespace kestrix
