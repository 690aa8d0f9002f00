/*
 * Writes locale files into a temporary folder and checks which contents produce a script, and what
 * that script says for a fixed modification time.
 */
#include "corvane/commands/install_locale.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "corvane/tests/support/test_env.h"

namespace corvane::commands {
namespace {

TEST(InstallLocale, OnlyExactlyTheTwoBytesEnOrZhGiveAScript) {
  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "CS2 Quorvis/installer-locale.txt";
  struct Case {
    const char* contents;
    // A trailing newline makes three bytes, so "en\n" fails on size, while "EN" and "fr" have the
    // right size and fail on content.
    bool script;
  } cases[] = {{"en", true}, {"zh", true}, {"en\n", false}, {"EN", false}, {"fr", false}, {"", false}, {"e", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents);
    testing::write_file(file, c.contents);
    EXPECT_EQ(install_locale_script(dir.path().string()).has_value(), c.script);
  }
  // With the file gone, the folder still exists and the result is nothing, the same as for an
  // unknown root.
  std::filesystem::remove(file);
  EXPECT_FALSE(install_locale_script(dir.path().string()).has_value());
  EXPECT_FALSE(install_locale_script(std::nullopt).has_value());
}

TEST(InstallLocale, ScriptCarriesTheLocaleAndTheLastWriteStamp) {
  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "CS2 Quorvis/installer-locale.txt";
  testing::write_file(file, "zh");
  // The first entry sets the access time and the second the modification time, which is the one
  // the script uses.
  timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // The stamp keeps 100-nanosecond units.
  EXPECT_EQ(*install_locale_script(dir.path().string()),
            "window.__CS2_INSTALL_LOCALE__ = { locale: 'zh', id: 'zh-1700000000123456700' };");
}

}  // namespace
}  // namespace corvane::commands
