/*
 * Checks that a name counts as existing while its first holder keeps it, in this process or
 * another, and is free again once that holder closes it or is killed.
 */
#include "corvane/platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace corvane::platform {
namespace {

// The process id keeps test runs at the same time from sharing a lock file.
std::string unique_name(const char* what) { return std::string("Local\\CorvaneTest.") + what + "." + std::to_string(::getpid()); }

TEST(NamedMutex, SecondCreateSeesTheFirstUntilItCloses) {
  std::string name = unique_name("basic");
  auto first = create_named_mutex(name);
  ASSERT_TRUE(first.has_value()) << first.error().text;
  EXPECT_FALSE(first->already_existed);
  {
    auto second = create_named_mutex(name);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->already_existed);
    EXPECT_TRUE(second->handle.is_open());
  }
  // The second handle never had the lock, so closing the first is what frees the name for the
  // third.
  first->handle.close();
  auto third = create_named_mutex(name);
  ASSERT_TRUE(third.has_value());
  EXPECT_FALSE(third->already_existed);
}

TEST(NamedMutex, IsSeenAcrossProcessesAndFreedWhenTheHolderEnds) {
  std::string name = unique_name("cross");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    auto held = create_named_mutex(name);
    // Forgets the descriptor without closing it, so the lock lasts until the child is killed.
    held->handle.keep_until_exit();
    char c = held.has_value() && !held->already_existed ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  // Waits for the child's byte, so the parent does not look before the child has tried the lock.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(create_named_mutex(name)->already_existed);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Comes after waitpid, when the dead child's descriptors and its lock are gone.
  EXPECT_FALSE(create_named_mutex(name)->already_existed);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(NamedMutex, OverlongNameIsAnErrorWithTheSystemNumber) {
  // With its "mutex-" prefix the file name has 306 bytes, above the usual limit of 255, so open
  // fails.
  auto result = create_named_mutex(std::string(300, 'x'));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "CreateMutexW 失败，错误码 " + std::to_string(ENAMETOOLONG));
}

}  // namespace
}  // namespace corvane::platform
