/*
 * Checks target resolution against a capture of the synthetic cosmetic match, and the candidate
 * match on hand-built data. The fixture writes and captures the demo once per suite; its tests
 * only read that capture and vary the JSON config or the layout. Configs are assembled from string
 * fragments and go through the real parser and validator before resolution starts. The last test
 * needs no demo and calls materialized_candidate_matches directly.
 */
#include "dezi_zizozude_verizure/verify/target_resolution.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"

namespace dezi::verify {
namespace {

namespace fs = std::filesystem;
using testing::CosmeticFixture;
using F = CosmeticFixture;

// The lowercase hint differs from the "Aurora" in the match, so each config with these players
// also passes through the case-insensitive name check. birch has no hint and is not checked.
constexpr const char* kPlayers =
    R"({"id": "aurora", "steam_id64": "76561198000000001", "name_hint": "aurora"},)"
    R"({"id": "birch", "steam_id64": "76561198000000002"})";

// entity is a whole JSON object, while replacement is only the members, without braces. The result
// is one rule; join several with commas.
std::string rule(const std::string& id, const std::string& player, const std::string& team, const std::string& entity,
                 const std::string& replacement = R"("paint_kit": 1, "pattern_seed": 2, "wear": 0.5)",
                 const std::string& policy = "existing_only") {
  return R"({"id": ")" + id + R"(", "player": ")" + player + R"(", "team": ")" + team + R"(", "entity": )" + entity +
         R"(, "replacement": {)" + replacement + R"(}, "missing_fields": {"econ": ")" + policy + R"("}})";
}
// The item ids here equal those of aurora's rifle and knife in the match, so resolution goes
// through the snapshots.
const std::string kRifle = R"({"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 7001}})";
const std::string kKnife = R"({"kind": "knife", "class": "CKnife", "item_id": {"high": 1, "low": 7002}})";
// A zero item id sends resolution to the candidates. Definition 7 is shared by all three rifles of
// the match, so player and team have to tell them apart.
const std::string kAnyRifle = R"({"kind": "weapon", "class": "CAK47", "item_id": {"high": 0, "low": 0}, "source_definition_index": 7})";
const std::string kBareHands = R"({"kind": "glove", "class": "CCSPlayerPawn", "item_id": {"high": 0, "low": 0}})";
const std::string kNewItem =
    R"("item_id": {"high": 2, "low": 3}, "definition_index": 7, "paint_kit": 1, "pattern_seed": 2, "wear": 0.5)";
// mapping is a complete JSON object. For the observed_in_input kind, definition 507 with subclass
// 333 and model 444 has to be present on one knife in the match; 507 is the definition of birch's
// knife.
std::string kKnifeSwap(const std::string& mapping) {
  return R"("definition_index": 507, "paint_kit": 1, "pattern_seed": 2, "wear": 0.5, "knife_variant": )"
         R"({"subclass_token": 333, "model_resource_handle": "444", "mapping_source": )" + mapping + "}";
}

class TargetResolutionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time from sharing the file.
    const fs::path path = fs::temp_directory_path() / ("target_resolution_" + std::to_string(::getpid()) + ".dem");
    testing::write_cosmetic_match(path);
    // Collected with a single rule for aurora but used for birch's items as well, so the cases
    // depend on collection recording items that this config does not name.
    auto config = make_config(kPlayers, rule("r", "aurora", "any", kRifle));
    auto capture = collect_demo(path, config);
    if (!capture.has_value()) throw std::runtime_error(capture.error().message());
    capture_ = new DemoCapture(std::move(capture).value());
    fs::remove(path);
  }
  static void TearDownTestSuite() { delete capture_; }
  // Throws instead of returning the error: a config that does not parse or validate is a mistake
  // in the test and must not pass for a resolution failure.
  static config::ValidatedConfig make_config(const std::string& players, const std::string& rules) {
    auto c = config::Config::parse(R"({"schema_version": 1, "players": [)" + players + R"(], "rewrites": [)" + rules + "]}");
    if (!c.has_value()) throw std::runtime_error(c.error().message());
    auto v = std::move(*c).validate();
    if (!v.has_value()) throw std::runtime_error(v.error().message());
    return std::move(v).value();
  }
  static DemoCapture* capture_;
};
DemoCapture* TargetResolutionTest::capture_ = nullptr;

TEST_F(TargetResolutionTest, ResolvesHandlesPerRuleOrNamesTheFirstProblem) {
  struct Case {
    const char* name;
    std::string players;
    std::string rules;
    std::vector<std::set<uint32_t>> handles;  // empty when `error` is expected
    std::string error;
  };
  const uint32_t rifle = F::handle(F::kRifle);
  // In the clash case rule a takes birch's rifle 8001 by id. Rule b has a zero id and takes both
  // of birch's rifles, the one with account 0 included, so the two meet on 8001. In the glove case
  // birch's pawn has glove definition 0 and item id 0, yet it resolves, because gloves are matched
  // by class and pawn handle.
  const std::vector<Case> cases = {
      {"item by id for its team", kPlayers, rule("ak", "aurora", "t", kRifle), {{rifle}}, ""},
      {"item of the other team", kPlayers, rule("ak", "aurora", "ct", kRifle), {},
       "rule \"ak\" did not resolve any original entity handle for player/account/class/item/source definition/team"},
      {"two rules, one item", kPlayers,
       rule("a", "birch", "any", R"({"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 8001}})") + "," +
           rule("b", "birch", "ct", kAnyRifle,
                kNewItem + R"(, "visual_state": {"mesh_group_mask": "1", "body_group": 0})", "materialize"),
       {}, "rules \"a\" and \"b\" resolve the same entity handle " + std::to_string(F::handle(F::kOtherRifle))},
      {"rifle and knife", kPlayers, rule("a", "aurora", "any", kRifle) + "," + rule("k", "aurora", "t", kKnife, kKnifeSwap(R"({"kind": "observed_in_input"})")),
       {{rifle}, {F::handle(F::kKnife)}}, ""},
      {"name hint differing in ASCII case matches", R"({"id": "p", "steam_id64": "76561198000000002", "name_hint": "bIRCH"})",
       rule("x", "p", "any", R"({"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 8001}})"),
       {{F::handle(F::kOtherRifle)}}, ""},
      {"name hint that matches nobody", R"({"id": "p", "steam_id64": "76561198000000001", "name_hint": "Zed"})",
       rule("x", "p", "any", kRifle), {}, "player \"p\" name_hint \"Zed\" does not match observed names {\"Aurora\"}"},
      {"hinted player the demo never shows", std::string(kPlayers) + R"(,{"id": "ghost", "steam_id64": "76561198000000099", "name_hint": "G"})",
       rule("x", "aurora", "any", kRifle), {},
       "player \"ghost\" (76561198000000099) was not found in CCSPlayerController state"},
      {"unhinted player the demo never shows", std::string(kPlayers) + R"(,{"id": "ghost", "steam_id64": "76561198000000099"})",
       rule("x", "aurora", "any", kRifle), {{rifle}}, ""},
      {"zero-id rifle of a player, by account or original owner", kPlayers,
       rule("m", "birch", "ct", kAnyRifle, kNewItem + R"(, "visual_state": {"mesh_group_mask": "1", "body_group": 0})",
            "materialize"),
       {{F::handle(F::kOtherRifle), F::handle(F::kDefaultRifle)}}, ""},
      {"zero-id rifle for the wrong team", kPlayers,
       rule("m", "birch", "t", kAnyRifle, kNewItem + R"(, "visual_state": {"mesh_group_mask": "1", "body_group": 0})",
            "materialize"),
       {}, "rule \"m\" did not resolve any original entity handle for player/account/class/item/source definition/team"},
      {"gloves on the player's own pawn", kPlayers,
       rule("g", "birch", "any", kBareHands, R"("item_id": {"high": 0, "low": 9}, "definition_index": 5030, "paint_kit": 1, "pattern_seed": 2, "wear": 0.5)",
            "materialize"),
       {{F::handle(F::kBirchPawn)}}, ""},
      {"knife mapping never observed", kPlayers,
       rule("k", "aurora", "any", kKnife,
            R"("definition_index": 508, "paint_kit": 1, "pattern_seed": 2, "wear": 0.5, "knife_variant": {"subclass_token": 333, "model_resource_handle": "444", "mapping_source": {"kind": "observed_in_input"}})"),
       {}, "rule \"k\" knife mapping def=508 subclass=333 model=444 was not observed in the input demo"},
  };
  // No patch version is needed, since the knife mappings in the table are all of the observed
  // kind.
  header::DemoLayout layout;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = validate_config_against_input(make_config(c.players, c.rules), *capture_, layout);
    if (!c.error.empty()) {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
    EXPECT_EQ(resolved->rule_handles, c.handles);
    for (size_t r = 0; r < c.handles.size(); ++r) {
      for (uint32_t h : c.handles[r]) EXPECT_EQ(resolved->rule_for_handle(h), r);
    }
    // Entity index 1 is aurora's controller, which no rule in the table takes.
    EXPECT_EQ(resolved->rule_for_handle(F::handle(1)), std::nullopt);
  }
}

// One config is run against three states of the layout. The knife itself resolves each time, so
// the outcome rests on the patch version alone: absent, then 14000 outside the list, then 14091,
// the second entry.
TEST_F(TargetResolutionTest, VersionedKnifeMappingsNeedAnApprovedPatch) {
  const auto config = make_config(
      kPlayers, rule("k", "aurora", "any", kKnife,
                     kKnifeSwap(R"({"kind": "versioned", "patch_versions": [14090, 14091], "source": "table"})")));
  header::DemoLayout layout;
  auto none = validate_config_against_input(config, *capture_, layout);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "rule \"k\" uses a versioned knife mapping but the demo has no patch_version");
  layout.metadata.patch_version = 14000;
  auto other = validate_config_against_input(config, *capture_, layout);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message(), "rule \"k\" knife mapping source \"table\" is not approved for input patch 14000");
  layout.metadata.patch_version = 14091;
  EXPECT_TRUE(validate_config_against_input(config, *capture_, layout).has_value());
}

TEST(MaterializedCandidateTest, OwnershipAndTeamThroughTheOwner) {
  auto parsed = config::Config::parse(
      R"({"schema_version": 1, "players": [{"id": "p", "account_id": 5}], "rewrites": [)" +
      rule("w", "p", "ct", R"({"kind": "weapon", "class": "CAK47", "item_id": {"high": 0, "low": 0}, "source_definition_index": 42})",
           R"("item_id": {"high": 0, "low": 1}, "definition_index": 7, "paint_kit": 1, "pattern_seed": 2, "wear": 0.5, "visual_state": {"mesh_group_mask": "1", "body_group": 0})",
           "materialize") +
      "]}");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  auto config = std::move(*parsed).validate();
  ASSERT_TRUE(config.has_value()) << config.error().message();
  const config::ValidatedRule& r = config->rules()[0];
  DemoCapture capture;
  EntityCandidate owner;
  owner.class_name = "CCSPlayerPawn";
  owner.teams = {3};
  capture.candidates[77] = owner;
  EntityCandidate knife;  // a rifle, named for the item a player carries
  knife.class_name = "CAK47";
  knife.definition_indexes = {42};
  knife.original_owner_xuid_lows = {5};  // the account only as the original owner
  knife.owner_handles = {77};            // the team only through the owning pawn
  // The pawn set is empty, so ownership rests on the original owner, and team 3 comes from entity
  // 77. Handle 10 plays no part, since only gloves compare it.
  EXPECT_TRUE(materialized_candidate_matches(r, {}, 10, knife, capture));
  // Still tied to account 5, but with no team of its own and no owner to ask, so a rule for ct
  // refuses it.
  knife.owner_handles.clear();
  EXPECT_FALSE(materialized_candidate_matches(r, {}, 10, knife, capture));
  // Its own team is enough once set; no owner is needed.
  knife.teams = {3};
  EXPECT_TRUE(materialized_candidate_matches(r, {}, 10, knife, capture));
  // Account and team still match; the source definition 42 no longer does.
  knife.definition_indexes = {43};
  EXPECT_FALSE(materialized_candidate_matches(r, {}, 10, knife, capture));
  knife.definition_indexes = {42};
  // Definition and team match, yet nothing ties the rifle to the player any more.
  knife.original_owner_xuid_lows.clear();
  EXPECT_FALSE(materialized_candidate_matches(r, {}, 10, knife, capture));
  knife.owner_handles = {77};
  EXPECT_TRUE(materialized_candidate_matches(r, {77}, 10, knife, capture));  // owned by one of the player's pawns
}

}  // namespace
}  // namespace dezi::verify
