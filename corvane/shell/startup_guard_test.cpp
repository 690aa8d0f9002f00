/*
 * Checks what take_startup_guard decides for a starting copy: proceed, hand over to a running copy
 * of the same edition, or refuse with a message. The first guard keeps its mutexes open while
 * later calls in the same process play further copies, so the order of the calls is what each
 * expectation rests on.
 */
#include "corvane/shell/startup_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace corvane::shell {
namespace {

// The process id keeps test processes that run at the same time from meeting each other's mutexes.
std::string test_prefix(const char* what) {
  return std::string("Local\\CorvaneGuardTest.") + what + "." + std::to_string(::getpid());
}

TEST(StartupGuard, MutexNamesFollowTheTemplates) {
  EXPECT_EQ(edition_mutex_name("Local\\CS2Quorvis", "free"), "Local\\CS2Quorvis.Edition.free");
  EXPECT_EQ(runtime_mutex_name("Local\\CS2Quorvis"), "Local\\CS2Quorvis.Runtime");
}

TEST(StartupGuard, FirstCopyProceedsSameEditionHandsOverOtherEditionIsRefused) {
  std::string prefix = test_prefix("editions");
  StartupGuard first = take_startup_guard(prefix, "free");
  ASSERT_EQ(first.kind, StartupGuard::Kind::Proceed);
  EXPECT_TRUE(first.edition.is_open());
  EXPECT_TRUE(first.runtime.is_open());

  StartupGuard same = take_startup_guard(prefix, "free");
  EXPECT_EQ(same.kind, StartupGuard::Kind::HandOver);
  EXPECT_TRUE(same.message.empty());
  EXPECT_FALSE(same.edition.is_open());

  StartupGuard other = take_startup_guard(prefix, "pro");
  ASSERT_EQ(other.kind, StartupGuard::Kind::Refuse);
  EXPECT_EQ(other.message,
            "CS2 Vantora正在运行。\n\nCS2 Vantora与CS2 Vantora共用同一份数据，请先关闭CS2 Vantora后再打开。");
  EXPECT_FALSE(other.edition.is_open());
  // The refused copy closed its edition handle: the other edition can still start later.
  first.edition.close();
  first.runtime.close();
  EXPECT_EQ(take_startup_guard(prefix, "pro").kind, StartupGuard::Kind::Proceed);
}

TEST(StartupGuard, MutexErrorIsRefusedWithTheErrorText) {
  // The 300-character prefix is there to make creating the mutex fail.
  StartupGuard guard = take_startup_guard(std::string(300, 'p'), "free");
  ASSERT_EQ(guard.kind, StartupGuard::Kind::Refuse);
  // rfind with position 0 matches at the start or not at all, so this is a prefix check; the error
  // number that follows is left open.
  EXPECT_EQ(guard.message.rfind("无法确认另一版 CS2 Vantora 是否正在运行：CreateMutexW 失败，错误码 ", 0), 0u);
}

}  // namespace
}  // namespace corvane::shell
