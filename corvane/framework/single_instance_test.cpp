/*
 * Plays both sides of the hand-over inside one process: a claimed instance stands for the running
 * copy, and hand_over sends to it as a later copy would. The listener's thread fills a Received
 * record, and the test waits on that record before checking it. The fixture points XDG_RUNTIME_DIR
 * at a temporary folder first, which keeps lock and socket away from a real session. The last test
 * needs neither, as it only writes and reads the message text.
 */
#include "corvane/framework/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "corvane/tests/support/test_env.h"

namespace corvane::framework {
namespace {

using namespace std::chrono_literals;

// Records what the running copy was handed.
struct Received {
  // Guards both vectors: the listener's thread appends while the test's thread counts.
  std::mutex mutex;
  std::condition_variable changed;
  // Entry i here and entry i of `cwds` come from the same hand-over, as both are appended under
  // one lock.
  std::vector<std::vector<std::string>> args;
  std::vector<std::string> cwds;

  // The callback keeps a pointer to this record, so the record must outlive the instance. The
  // tests declare it before `running`, so it is destroyed after it.
  SingleInstance::Callback callback() {
    return [this](std::vector<std::string> a, std::string cwd) {
      std::lock_guard<std::mutex> lock(mutex);
      args.push_back(std::move(a));
      cwds.push_back(std::move(cwd));
      changed.notify_all();
    };
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return args.size();
  }
  // The running copy acknowledges before it acts: wait for the callback.
  size_t wait_for(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition also covers a callback that ran before the wait began. After five seconds the
    // count is returned as it is, so a lost hand-over fails the caller's check and does not hang
    // the test.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return args.size() >= n; });
    return args.size();
  }
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Must stay above `runtime_`, whose initialiser reads this folder's path.
  testing::TempDir dir_;
  testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().string()};
  std::filesystem::path socket_path() const { return dir_.path() / "corvane/instance-com.example.app.sock"; }
  sockaddr_un address() const {
    // Zeroing the structure supplies the end of the path, since the copy below leaves out the
    // terminator. The path must be shorter than `sun_path`.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = socket_path().string();
    std::memcpy(a.sun_path, path.data(), path.size());
    return a;
  }
};

TEST_F(SingleInstanceTest, SecondCopyHandsItsArgumentsToTheRunningOne) {
  Received received;
  auto running = SingleInstance::claim("com.example.app", received.callback());
  ASSERT_TRUE(running.has_value()) << running.error().text;

  // This claim comes from the process that already holds the lock, so the lock has to conflict
  // between two holders in one process too.
  auto again = SingleInstance::claim("com.example.app", nullptr);
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().text.find("another copy is running"), std::string::npos);

  ASSERT_TRUE(SingleInstance::hand_over("com.example.app", 2s));
  // An ASSERT, because the lines below index the first entry.
  ASSERT_EQ(received.wait_for(1), 1u);
  EXPECT_FALSE(received.args[0].empty());  // this test program's command line
  char cwd[4096];
  EXPECT_EQ(received.cwds[0], ::getcwd(cwd, sizeof cwd));

  // Another application's name is another lock and another socket.
  auto other = SingleInstance::claim("com.example.other", nullptr);
  EXPECT_TRUE(other.has_value());
}

TEST_F(SingleInstanceTest, NobodyListeningIsReportedAfterThePatience) {
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(SingleInstance::hand_over("com.example.app", 150ms));
  auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the call keeps trying for the whole patience and does not give up
  // at the first refused connection.
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 2s);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedCopyIsReplaced) {
  // A crashed copy leaves its socket file behind, bound by nobody.
  ASSERT_TRUE(SingleInstance::claim("com.example.app", nullptr).has_value());  // makes the folder; ends at once
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un at = address();
  // bind refuses a path that exists, so this also shows that the claim above removed its socket
  // when it ended. Closing the descriptor afterwards leaves the file in place.
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ::close(stale);
  ASSERT_TRUE(std::filesystem::exists(socket_path()));
  EXPECT_FALSE(SingleInstance::hand_over("com.example.app", 100ms));  // nobody answers there

  Received received;
  auto running = SingleInstance::claim("com.example.app", received.callback());
  ASSERT_TRUE(running.has_value()) << running.error().text;
  EXPECT_TRUE(SingleInstance::hand_over("com.example.app", 2s));
  EXPECT_EQ(received.wait_for(1), 1u);

  // Destroys the instance now, so that the removed socket and the freed lock can be checked within
  // the test.
  running->reset();
  EXPECT_FALSE(std::filesystem::exists(socket_path()));
  EXPECT_TRUE(SingleInstance::claim("com.example.app", nullptr).has_value());  // the lock is free again
}

TEST_F(SingleInstanceTest, StalledPeerDoesNotKeepOthersOut) {
  Received received;
  auto running = SingleInstance::claim("com.example.app", received.callback());
  ASSERT_TRUE(running.has_value());
  // A peer that connects and sends nothing.
  int stalled = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un at = address();
  // The connection stays open and silent until the end of the test, so the listener gets neither
  // data nor an end of stream from it.
  ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(SingleInstance::hand_over("com.example.app", 6s));
  // The bound is tighter than the 6 s patience: an answer after 5.5 s would count as a hand-over
  // but fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(received.wait_for(1), 1u);
  // Gives a repeated delivery time to arrive before the count is read.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(received.count(), 1u);  // delivered once, not again on a retry
  ::close(stalled);
}

TEST(HandOverMessage, RoundTripsAndSkipsWhatIsNotText) {
  std::vector<std::string> args;
  std::string cwd;
  ASSERT_TRUE(parse_hand_over_message(hand_over_message({"corvane", "--x", "ü"}, "/home/me"), args, cwd));
  EXPECT_EQ(args, (std::vector<std::string>{"corvane", "--x", "ü"}));
  EXPECT_EQ(cwd, "/home/me");

  // Emptied so that values from the first parse cannot pass for results of the second.
  args.clear();
  cwd.clear();
  // 3 and null are dropped, leaving "a" and "b". The number given as cwd leaves it empty without
  // making the message invalid.
  ASSERT_TRUE(parse_hand_over_message(R"({"args": ["a", 3, null, "b"], "cwd": 7})", args, cwd));
  EXPECT_EQ(args, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cwd, "");
  EXPECT_FALSE(parse_hand_over_message("not json", args, cwd));
  EXPECT_FALSE(parse_hand_over_message("[1, 2]", args, cwd));
}

}  // namespace
}  // namespace corvane::framework
