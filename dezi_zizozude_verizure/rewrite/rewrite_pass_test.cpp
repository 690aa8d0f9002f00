/*
 * Runs the whole rewrite pass on a small generated match in a temporary directory, with targets
 * written by hand instead of resolved. The first test parses the output again and checks the
 * fields of the rewritten pawn and of an untouched one. The second feeds a handle that is not in
 * the match, then an input path that does not exist, and pins both error texts.
 */
#include "dezi_zizozude_verizure/rewrite/rewrite_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "dezi_zizozude_verizure/entity/entity_fields.h"
#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"

namespace dezi::rewrite {
namespace {

namespace fs = std::filesystem;
using testing::CosmeticFixture;
using F = CosmeticFixture;

// Parses and validates the rules in one step. The fatal gtest assertions need a void function, so
// a bad rule text is thrown instead, and gtest reports the exception as a failure of the running
// test.
std::shared_ptr<const config::ValidatedConfig> make_config(const std::string& rules) {
  auto c = config::Config::parse(testing::cosmetic_config(rules));
  if (!c.has_value()) throw std::runtime_error(c.error().message());
  auto v = std::move(*c).validate();
  if (!v.has_value()) throw std::runtime_error(v.error().message());
  return std::make_shared<const config::ValidatedConfig>(std::move(v).value());
}

class RewritePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run at the same time, in one binary or several,
    // out of each other's directory.
    dir_ = fs::temp_directory_path() / ("rewrite_pass_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    testing::write_cosmetic_match(dir_ / "match.dem");
  }
  void TearDown() override { fs::remove_all(dir_); }
  workflow::OutputFile output() {
    // Each call truncates out.dem and gives a fresh descriptor, because a pass consumes the one it
    // gets.
    return workflow::OutputFile(::open((dir_ / "out.dem").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  fs::path dir_;
};

TEST_F(RewritePassTest, MaterializesGlovesOnThePlayersPawn) {
  const auto config = make_config(
      R"({"id": "g", "player": "birch", "entity": {"kind": "glove", "class": "CCSPlayerPawn", "item_id": {"high": 0, "low": 0}},)"
      R"( "replacement": {"item_id": {"high": 0, "low": 9}, "definition_index": 5031, "paint_kit": 1,)"
      R"( "pattern_seed": 2, "wear": 0.5}, "missing_fields": {"econ": "materialize"}})");
  auto targets = std::make_shared<verify::ResolvedTargets>();
  // The two tables describe the same link from both sides: slot 0 lists the pawn, and the pawn
  // maps back to rule 0. The pass indexes the first by rule position, so it needs one entry per
  // rule.
  targets->rule_handles = {{F::handle(F::kBirchPawn)}};
  targets->rule_by_handle = {{F::handle(F::kBirchPawn), 0}};
  auto report = run_rewrite_pass(dir_ / "match.dem", output(), config, targets);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  ASSERT_TRUE(report->materialization.has_value());
  EXPECT_EQ(report->materialization->rules[0].handles, std::set<uint32_t>{F::handle(F::kBirchPawn)});
  EXPECT_GT(report->replaced_fields, 0u);

  // Reading the file back proves more than the report does: the output has to be complete on disk
  // and parse to its end.
  auto parser = testing::parse_to_end(dir_ / "out.dem");
  const auto& pawn = testing::entity_at(*parser, F::kBirchPawn);
  EXPECT_EQ(entity::entity_item_identity(pawn, false), (config::ItemIdentity{0, 9}));
  EXPECT_EQ(entity::entity_account_id(pawn, false), F::kBirchAccount);
  EXPECT_EQ(entity::u16_field(pawn, "m_EconGloves.m_iItemDefinitionIndex"), 5031);
  EXPECT_EQ(entity::u8_field(pawn, "m_nEconGlovesChanged"), 1);
  EXPECT_EQ(entity::u64_field(pawn, "CBodyComponent.m_skeletonInstance.m_modelState.m_MeshGroupMask"), 9u);
  EXPECT_EQ(entity::u32_field(pawn, "m_EconGloves.m_iInventoryPosition"), 48u);
  // Aurora's gloves were not asked for.
  EXPECT_EQ(entity::entity_item_identity(testing::entity_at(*parser, F::kAuroraPawn), false),
            (config::ItemIdentity{0, 5001}));
}

TEST_F(RewritePassTest, FailsForATargetTheWriterNeverOffered) {
  const auto config = make_config(
      R"({"id": "ak", "player": "aurora", "entity": {"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 7001}},)"
      R"( "replacement": {"paint_kit": 1, "pattern_seed": 2, "wear": 0.5}})");
  auto targets = std::make_shared<verify::ResolvedTargets>();
  const uint32_t ghost = F::handle(4000);
  // The rifle is in the match and the ghost is not. The expected message names the ghost alone,
  // which also shows that the rifle was rewritten and that handles already done are left out of
  // the list.
  targets->rule_handles = {{F::handle(F::kRifle), ghost}};
  targets->rule_by_handle = {{F::handle(F::kRifle), 0}, {ghost, 0}};
  auto report = run_rewrite_pass(dir_ / "match.dem", output(), config, targets);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message(), "rule \"ak\" did not rewrite resolved handles {" + std::to_string(ghost) + "}");

  // The input is opened before the targets matter, so the ghost handle plays no part here and the
  // error is the open context with the full path.
  auto missing = run_rewrite_pass(dir_ / "absent.dem", output(), config, targets);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "failed to open input demo " + (dir_ / "absent.dem").string());
}

}  // namespace
}  // namespace dezi::rewrite
