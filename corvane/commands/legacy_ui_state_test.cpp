/*
 * Exercises the three outcomes of reading the old state file in a temporary folder: no file, text
 * handed over unchanged, and errors for an unknown root or text that is not UTF-8.
 */
#include "corvane/commands/legacy_ui_state.h"

#include <gtest/gtest.h>

#include "corvane/tests/support/test_env.h"

namespace corvane::commands {
namespace {

TEST(LegacyUiState, HandsTheTextOverUnparsedOrNull) {
  testing::TempDir dir;
  std::string app_data = dir.path().string();
  auto absent = read_legacy_ui_state(app_data);
  // The outer result reports success while the inner optional is empty, so absence is not an
  // error.
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());

  std::filesystem::path file = dir.path() / "CS2 Quorvis/data/desktop-ui-state-v1.json";
  testing::write_file(file, "{\"version\":1, \"local_storage\": {\"a\": \"中\"}");  // not even valid JSON
  auto present = read_legacy_ui_state(app_data);
  ASSERT_TRUE(present.has_value());
  EXPECT_EQ(**present, "{\"version\":1, \"local_storage\": {\"a\": \"中\"}");
}

TEST(LegacyUiState, Errors) {
  testing::TempDir dir;
  EXPECT_EQ(read_legacy_ui_state(std::nullopt).error().text, "Windows APPDATA 环境变量不存在");
  std::filesystem::path file = dir.path() / "CS2 Quorvis/data/desktop-ui-state-v1.json";
  // The byte FF cannot occur in UTF-8.
  testing::write_file(file, "\xFF\xFE{}");
  auto bad = read_legacy_ui_state(dir.path().string());
  ASSERT_FALSE(bad.has_value());
  // Searching backwards from position 0 matches only a prefix, so the reason after the colon is
  // left open.
  EXPECT_EQ(bad.error().text.rfind("无法读取旧版界面状态 " + file.string() + "：", 0), 0u);
  // A folder of that name is no state file.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_FALSE(read_legacy_ui_state(dir.path().string())->has_value());
}

}  // namespace
}  // namespace corvane::commands
