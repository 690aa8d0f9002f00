/*
 * Checks the exact layout of an entry, then the whole path from a failing thread through the hook
 * to the file on disk, and last a folder that cannot be created. The tests that write point
 * APPDATA at a temporary folder.
 */
#include "corvane/shell/panic_log.h"

#include <gtest/gtest.h>

#include <thread>

#include "corvane/tests/support/test_env.h"

namespace corvane::shell {
namespace {

TEST(PanicLog, EntryCarriesSecondsLocationMessageAndTrace) {
  PanicInfo with_message{"corvane/shell/x.cpp", 12, 5, std::string("broken invariant")};
  EXPECT_EQ(panic_entry(1700000000, with_message, "  0: frame"),
            "[1700000000] panicked at corvane/shell/x.cpp:12:5:\nbroken invariant\n  0: frame\n\n");
  // Without a message the ":\n" after the column is dropped too, so the trace follows directly on
  // the next line.
  PanicInfo without_message{"a.cpp", 1, 2, std::nullopt};
  EXPECT_EQ(panic_entry(0, without_message, "T"), "[0] panicked at a.cpp:1:2\nT\n\n");
}

TEST(PanicLog, FatalOnAThreadPassesTheHookAndEndsOnlyThatThread) {
  testing::TempDir dir;
  testing::ScopedEnv app_data("APPDATA", dir.path().string());
  set_panic_hook(write_panic_log);
  // Each thread is joined before the next starts, so the entries are written one after another.
  // Reaching the next line at all shows that the failure ended only its own thread.
  std::thread([] { run_thread_body([] { fatal("failed to spawn thread"); }); }).join();
  std::thread([] { run_thread_body([] { fatal("second"); }); }).join();
  // Not a Panic, so nothing has reported it yet: `run_thread_body` calls the hook itself, with the
  // "<unknown>" location and zeros checked below.
  std::thread([] { run_thread_body([] { throw std::runtime_error("escaped"); }); }).join();
  set_panic_hook(nullptr);

  std::string log = testing::read_file(dir.path() / "CS2 Quorvis/data/logs/desktop-panic.log");
  // A search from position 0 backwards can match only at the very start, so this means "begins
  // with a bracket".
  EXPECT_EQ(log.rfind("[", 0), 0u);
  EXPECT_NE(log.find("] panicked at "), std::string::npos);
  // The default source_location argument is evaluated where `fatal` is called, hence this file's
  // name.
  EXPECT_NE(log.find("panic_log_test.cpp:"), std::string::npos);
  EXPECT_NE(log.find(":\nfailed to spawn thread\n"), std::string::npos);
  EXPECT_NE(log.find(":\nsecond\n"), std::string::npos);  // appended, not replaced
  EXPECT_NE(log.find("] panicked at <unknown>:0:0:\nescaped\n"), std::string::npos);
  EXPECT_NE(log.find("\n\n"), std::string::npos);
}

TEST(PanicLog, UnusableLogFolderIsIgnoredSilently) {
  testing::TempDir dir;
  // A regular file in place of the root makes create_directories fail, so the writer returns
  // before opening a log.
  std::filesystem::path blocker = dir.path() / "not-a-folder";
  testing::write_file(blocker, "x");
  testing::ScopedEnv app_data("APPDATA", blocker.string());
  write_panic_log({"a.cpp", 1, 1, std::nullopt});
  EXPECT_EQ(testing::read_file(blocker), "x");
  EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
}

}  // namespace
}  // namespace corvane::shell
