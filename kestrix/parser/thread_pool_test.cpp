#include "kestrix/parser/thread_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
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

// What a forked child reports through its exit code.
enum ChildResult : int { kChildOk = 0, kChildSamePool = 10, kChildWorkerCount = 11, kChildWrongSum = 12, kChildNotStable = 13 };

// One loop over the process-wide pool: every index once, so the sum of 0..n-1.
bool process_pool_sums(size_t n) {
  std::atomic<size_t> sum{0};
  ThreadPool::instance().parallel_for(n, 1, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) sum.fetch_add(i);
  });
  return sum.load() == n * (n - 1) / 2;
}

// The child's exit code, or -1 when it has not ended within `limit` (it is killed then): a
// child that hangs fails the test instead of stopping it.
int exit_code_within(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -2;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

constexpr std::chrono::seconds kChildLimit{60};

// Both sanitizer runtimes bring their own allocator, and neither is fork-safe here: the thread
// runtime starts no threads after a multi-threaded fork, and the address runtime does not take
// its allocator's locks around a fork, so a child can wait forever for a lock that a worker of
// the parent held at that moment (seen in the busy-pool test below).
#if defined(__SANITIZE_THREAD__)
#define SKIP_FORK_UNDER_SANITIZERS() GTEST_SKIP() << "ThreadSanitizer does not start threads after a multi-threaded fork"
#elif defined(__SANITIZE_ADDRESS__)
#define SKIP_FORK_UNDER_SANITIZERS() GTEST_SKIP() << "AddressSanitizer's allocator is not fork-safe while other threads allocate"
#else
#define SKIP_FORK_UNDER_SANITIZERS() (void)0
#endif

TEST(ForkedChildPool, ForgetsTheParentsPoolAndBuildsItsOwn) {
  SKIP_FORK_UNDER_SANITIZERS();
  ThreadPool& parent = ThreadPool::instance();
  ASSERT_TRUE(process_pool_sums(1000));  // the parent's workers have run
  const char* saved = std::getenv("KESTRIX_WORKERS");
  const std::string keep = saved != nullptr ? saved : "";
  // The child builds its pool by the same rule, reading the setting as it stands then.
  const size_t child_workers = parent.worker_count() == 3 ? 5 : 3;
  ::setenv("KESTRIX_WORKERS", std::to_string(child_workers).c_str(), 1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ThreadPool& child = ThreadPool::instance();
    int code = kChildOk;
    if (&child == &parent) {
      code = kChildSamePool;
    } else if (child.worker_count() != child_workers) {
      code = kChildWorkerCount;
    } else if (!process_pool_sums(1000) || !process_pool_sums(7)) {
      code = kChildWrongSum;
    } else if (&ThreadPool::instance() != &child) {
      code = kChildNotStable;
    }
    ::_exit(code);
  }
  if (saved != nullptr) {
    ::setenv("KESTRIX_WORKERS", keep.c_str(), 1);
  } else {
    ::unsetenv("KESTRIX_WORKERS");
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(exit_code_within(pid, kChildLimit), kChildOk);
  // The parent keeps its pool and its workers.
  EXPECT_EQ(&ThreadPool::instance(), &parent);
  EXPECT_TRUE(process_pool_sums(1000));
}

TEST(ForkedChildPool, ForksWhileAnotherThreadKeepsThePoolBusy) {
  SKIP_FORK_UNDER_SANITIZERS();
  // The loops of the other thread keep the workers taking, stealing and splitting tasks, so
  // the forks below land while workers hold the queues' and the wake-up mutexes.
  std::atomic<bool> stop{false};
  std::atomic<size_t> loops{0};
  std::thread busy([&] {
    while (!stop.load()) {
      if (!process_pool_sums(4096)) std::abort();
      loops.fetch_add(1);
    }
  });
  while (loops.load() == 0) std::this_thread::yield();
  std::vector<int> codes;
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(process_pool_sums(4096) && process_pool_sums(3) ? kChildOk : kChildWrongSum);
    if (pid < 0) break;
    codes.push_back(exit_code_within(pid, kChildLimit));
    if (codes.back() != kChildOk) break;
    const size_t seen = loops.load();
    while (loops.load() == seen) std::this_thread::yield();  // the next fork lands elsewhere in a loop
  }
  stop = true;
  busy.join();
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], kChildOk) << "fork " << i;
  EXPECT_EQ(codes.size(), 20u);
}

}  // namespace
}  // namespace kestrix
