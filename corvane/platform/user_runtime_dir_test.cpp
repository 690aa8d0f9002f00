/*
 * Checks the folder's creation and refusal inside a temporary XDG_RUNTIME_DIR, and the replacement
 * of characters in file names.
 */
#include "corvane/platform/user_runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane/tests/support/test_env.h"

namespace corvane::platform {
namespace {

TEST(UserRuntimeDir, IsCreatedPrivateAndRefusedWhenOthersCouldReachIt) {
  testing::TempDir dir;
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  auto made = user_runtime_dir();
  ASSERT_TRUE(made.has_value()) << made.error().text;
  EXPECT_EQ(*made, dir.path() / "corvane");
  struct stat info {};
  ASSERT_EQ(::stat(made->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(made->c_str(), 0755);
  // The folder exists by now, so mkdir reports EEXIST and the permission bits decide.
  EXPECT_FALSE(user_runtime_dir().has_value());

  std::filesystem::remove(*made);
  std::filesystem::create_directory(dir.path() / "elsewhere");
  ::chmod((dir.path() / "elsewhere").c_str(), 0700);
  // The target is a 0700 directory of this user and would pass by itself, so the refusal comes
  // from the link.
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", *made);
  EXPECT_FALSE(user_runtime_dir().has_value());  // a link planted in its place is not followed
}

TEST(UserRuntimeDir, FileNamesKeepOnlyPlainCharacters) {
  EXPECT_EQ(runtime_file_name("Local\\CS2Quorvis.Edition.free"), "Local_CS2Quorvis.Edition.free");
  // Dots stay but the slash becomes "_", so the result is a single path component.
  EXPECT_EQ(runtime_file_name("../x y"), ".._x_y");
}

}  // namespace
}  // namespace corvane::platform
