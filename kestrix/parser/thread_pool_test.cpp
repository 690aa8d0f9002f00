#include "kestrix/parser/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrix {
namespace {

TEST(ThreadPool, EveryIndexRunsExactlyOnce) {
  for (size_t workers : {1, 3, 8}) {
    ThreadPool pool(workers);
    EXPECT_EQ(pool.worker_count(), workers);
    for (size_t n : {0, 1, 2, 7, 1000}) {
      for (size_t grain : {1, 3, 64}) {
        std::vector<std::atomic<int>> hits(n);
        pool.parallel_for(n, grain, [&](size_t begin, size_t end) {
          EXPECT_LE(begin, end);
          EXPECT_LE(end, n);
          for (size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
        });
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << workers << " " << n << " " << grain << " " << i;
      }
    }
  }
}

TEST(ThreadPool, WorkSpreadsOverTheWorkers) {
  ThreadPool pool(4);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  pool.parallel_for(8, 1, [&](size_t, size_t) {
    const int now = running.fetch_add(1) + 1;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running.fetch_sub(1);
  });
  EXPECT_GT(most.load(), 1);
}

TEST(ThreadPool, NestedLoopsOnWorkersFinish) {
  ThreadPool pool(2);
  std::atomic<size_t> total{0};
  pool.parallel_for(6, 1, [&](size_t, size_t) {
    pool.parallel_for(50, 1, [&](size_t b, size_t e) { total.fetch_add(e - b); });
  });
  EXPECT_EQ(total.load(), 300u);
}

TEST(ThreadPool, AnExceptionReachesTheCallerAfterEveryPieceRan) {
  ThreadPool pool(3);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.parallel_for(10, 1,
                                 [&](size_t b, size_t) {
                                   ran.fetch_add(1);
                                   if (b == 4) throw std::runtime_error("piece 4");
                                 }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 10);
  // The pool stays usable.
  std::atomic<int> after{0};
  pool.parallel_for(5, 1, [&](size_t b, size_t e) { after.fetch_add(static_cast<int>(e - b)); });
  EXPECT_EQ(after.load(), 5);
}

TEST(ThreadPool, WorkerCountSetting) {
  const char* saved = std::getenv("KESTRIX_WORKERS");
  const std::string keep = saved != nullptr ? saved : "";
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const struct {
    const char* value;
    size_t expected;
  } cases[] = {{"3", 3}, {"1", 1}, {"1024", 1024}, {"0", hw}, {"1025", hw}, {"-2", hw}, {"4x", hw}, {"", hw}};
  for (const auto& c : cases) {
    ::setenv("KESTRIX_WORKERS", c.value, 1);
    EXPECT_EQ(ThreadPool::configured_worker_count(), c.expected) << "'" << c.value << "'";
  }
  ::unsetenv("KESTRIX_WORKERS");
  EXPECT_EQ(ThreadPool::configured_worker_count(), hw);
  if (saved != nullptr) ::setenv("KESTRIX_WORKERS", keep.c_str(), 1);
}

}  // namespace
}  // namespace kestrix
