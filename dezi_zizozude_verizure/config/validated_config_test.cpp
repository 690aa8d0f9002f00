/*
 * Exercises Config::validate and parse_decimal_u64 through tables of small edits to configurations
 * that are otherwise accepted. The rule builders give a valid rule for each kind, base_config
 * wraps one with a single player, and rule_with or config_with turns an edit into a factory that
 * run_cases calls, validates and compares with an exact message. Because the starting point
 * passes, an error can be traced to the edit, and cases with two faults pin which check runs
 * first. The closing tests read the resolved values of an accepted configuration and run
 * ValidatedConfig::load on a temporary file.
 */
#include "dezi_zizozude_verizure/config/validated_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace dezi::config {
namespace {

// High word first: id(0, 9) is a usable identity, while id(0, 0) is the zero identity that needs
// the Materialize policy.
ItemIdentity id(uint32_t high, uint32_t low) { return ItemIdentity{high, low}; }

// The three finish values are set together because a partial finish is rejected, and
// definition_index stays unset because a rule for an existing weapon may not change it. The item
// is fixed at (0, 9), so two rules from this builder for one player collide; a test that wants
// both accepted must change the item id or the player.
RewriteRule weapon_rule(std::string rule_id = "r1") {
  RewriteRule r;
  r.id = std::move(rule_id);
  r.player = "p1";
  r.entity = EntitySelector{ItemKind::Weapon, "CAK47", id(0, 9), std::nullopt};
  r.replacement.paint_kit = 44;
  r.replacement.pattern_seed = 1.0f;
  r.replacement.wear = 0.1f;
  return r;
}

// Knives need definition_index, a complete finish and a knife_variant. The default mapping source
// is accepted without patch versions, and the model handle is decimal text that validation turns
// into the number 123.
RewriteRule knife_rule() {
  RewriteRule r;
  r.id = "knife";
  r.player = "p1";
  r.entity = EntitySelector{ItemKind::Knife, "CKnife", id(0, 10), std::nullopt};
  r.replacement.definition_index = 507;
  r.replacement.paint_kit = 38;
  r.replacement.pattern_seed = 3.0f;
  r.replacement.wear = 0.5f;
  r.replacement.knife_variant = KnifeVariant{1, "123", KnifeMappingSource{}};
  return r;
}

// Gloves are selected through the pawn class, which must match exactly, and need definition_index
// plus a complete finish. The seed of 0 sits on the lower edge of the accepted range.
RewriteRule glove_rule() {
  RewriteRule r;
  r.id = "glove";
  r.player = "p1";
  r.entity = EntitySelector{ItemKind::Glove, "CCSPlayerPawn", id(0, 11), std::nullopt};
  r.replacement.definition_index = 5030;
  r.replacement.paint_kit = 10;
  r.replacement.pattern_seed = 0.0f;
  r.replacement.wear = 0.2f;
  return r;
}

// Zero-id weapon given economy fields it lacks.
RewriteRule materialized_weapon() {
  RewriteRule r = weapon_rule("mat");
  // A zero identity is accepted only together with the Materialize policy and, for knives and
  // weapons, a non-zero source_definition_index, so these three settings belong together.
  r.entity.item_id = id(0, 0);
  r.entity.source_definition_index = 7;
  r.missing_fields.econ = MissingEconPolicy::Materialize;
  // Materializing requires a non-zero replacement identity, a definition, a complete finish
  // (inherited from weapon_rule) and, for knives and weapons, an explicit visual_state. A mask of
  // "0" still counts as explicit.
  r.replacement.item_id = id(1, 2);
  r.replacement.definition_index = 7;
  r.replacement.visual_state = VisualState{"0", 0};
  return r;
}

Config base_config(RewriteRule rule) {
  Config c;
  c.schema_version = 1;
  // The values are id, account_id, steam_id64 and name_hint, in that order. The id must stay "p1",
  // since the rule builders refer to it; account 5 alone is enough to identify the player.
  c.players.push_back(PlayerConfig{"p1", 5, std::nullopt, std::nullopt});
  c.rewrites.push_back(std::move(rule));
  return c;
}

// Holds a factory instead of a finished Config because validate consumes the configuration it is
// called on.
struct Case {
  const char* name;
  std::function<Config()> make;
  std::string message;  // outermost message; empty: must validate
};

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Rows share the assertions below, so the trace is what tells which case failed.
    SCOPED_TRACE(c.name);
    auto r = c.make().validate();
    if (c.message.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a valid result.
      EXPECT_TRUE(r.has_value()) << r.error().message();
    } else {
      // Must be fatal, since error() below needs a failed result. A row that wrongly validates
      // therefore ends run_cases and the rows after it are not run.
      ASSERT_FALSE(r.has_value());
      // Compares the outermost message alone; the causes beneath it are covered by
      // OutOfRangeErrorsKeepTheirCause.
      EXPECT_EQ(r.error().message(), c.message);
      EXPECT_EQ(r.error().kind(), ErrorKind::Config);
    }
  }
}

// Applies `edit` to a copy of `rule` inside the base config.
template <typename F>
std::function<Config()> rule_with(RewriteRule rule, F edit) {
  // Both values are captured by copy because the returned function outlives this call. Editing a
  // fresh copy of the rule keeps repeated calls independent.
  return [rule, edit]() mutable {
    RewriteRule copy = rule;
    edit(copy);
    return base_config(std::move(copy));
  };
}

// For edits that reach beyond one rule, such as the schema version, the players or a second rule.
// The edit starts from the valid weapon configuration.
template <typename F>
std::function<Config()> config_with(F edit) {
  return [edit] {
    Config c = base_config(weapon_rule());
    edit(c);
    return c;
  };
}

// The account is the SteamID64 minus kIndividualAccountBase. 76561197960265729 gives 1, the base
// itself gives the rejected 0, and 76561202255233023 gives 4294967295, the last value that fits in
// 32 bits; one more is out of range.
TEST(ValidatedConfigTest, DocumentAndPlayerChecks) {
  const std::string base = "76561197960265728";
  // Player ids are compared after trimming, which also covers Unicode spaces: U+3000 alone counts
  // as empty, and " p1\t" duplicates "p1". SteamID64 text may be padded, but a sign or an inner
  // space is refused. Ids quoted in messages are escaped.
  run_cases({
      {"valid weapon", config_with([](Config&) {}), ""},
      {"schema 2", config_with([](Config& c) { c.schema_version = 2; }), "unsupported config schema_version 2; expected 1"},
      {"no players", config_with([](Config& c) { c.players.clear(); }), "config must define at least one player"},
      {"no rules before faulty player", config_with([](Config& c) {
         // Two faults at once: the missing rules are reported even though the player id is blank,
         // so both lists are checked for being empty before any player is examined.
         c.rewrites.clear();
         c.players[0].id = " ";
       }),
       "config must define at least one rewrite rule"},
      {"blank player id", config_with([](Config& c) { c.players[0].id = "\u3000"; }), "player id must not be empty"},
      {"duplicate trimmed player id", config_with([](Config& c) { c.players.push_back({" p1\t", 6, {}, {}}); }),
       "duplicate player id \"p1\""},
      {"steam id plus one", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "76561197960265729", {}}; }), ""},
      {"steam id mismatch", config_with([](Config& c) { c.players[0] = {"p1", 2, "76561197960265729", {}}; }),
       "player \"p1\" account_id 2 does not match steam_id64 account 1"},
      {"steam id at base", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "76561197960265728", {}}; }),
       "player \"p1\" account_id must be non-zero"},
      {"steam id below base", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "76561197960265727", {}}; }),
       "steam_id64 is below the individual-account base"},
      {"steam id past u32 accounts", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "76561202255233024", {}}; }),
       "steam_id64 account component is outside u32 range"},
      {"last u32 account", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "76561202255233023", {}}; }), ""},
      {"steam id padded", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, " 76561197960265729\n", {}}; }), ""},
      {"steam id with plus", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "+76561197960265729", {}}; }),
       "steam_id64 must be a decimal string"},
      {"steam id inner space", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "7656119 7960265729", {}}; }),
       "steam_id64 must be a decimal string"},
      {"steam id twenty nines", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, std::string(20, '9'), {}}; }),
       "steam_id64 is outside u64 range"},
      {"no account at all", config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, std::nullopt, "Ace"}; }),
       "player \"p1\" needs account_id or steam_id64; name_hint is auxiliary only"},
      {"account zero", config_with([](Config& c) { c.players[0].account_id = 0; }), "player \"p1\" account_id must be non-zero"},
      {"blank name hint", config_with([](Config& c) { c.players[0].name_hint = "  "; }), "name_hint must not be empty"},
      {"quoted id escapes", config_with([](Config& c) { c.players[0] = {"a\"b\tc", 0, {}, {}}; }),
       "player \"a\\\"b\\tc\" account_id must be non-zero"},
  });
}

TEST(ValidatedConfigTest, OutOfRangeErrorsKeepTheirCause) {
  auto steam = config_with([](Config& c) { c.players[0] = {"p1", std::nullopt, "76561202255233024", {}}; })().validate();
  ASSERT_FALSE(steam.has_value());
  // Two links: the account range message on the outside and the failed conversion as its cause.
  EXPECT_EQ(steam.error().chain().size(), 2u);
  // This is 2^64, one more than UINT64_MAX, so it consists of valid digits and fails only in the
  // conversion. The label appears at the front of the outer message.
  auto big = parse_decimal_u64("18446744073709551616", "visual_state.mesh_group_mask");
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().chain(), (std::vector<std::string>{"visual_state.mesh_group_mask is outside u64 range",
                                                           "number too large to fit in target type"}));
  EXPECT_EQ(*parse_decimal_u64("18446744073709551615", "x"), UINT64_MAX);
  // Leading zeros are harmless; the text is read as decimal, not octal.
  EXPECT_EQ(*parse_decimal_u64("007", "x"), 7u);
  // Empty text has no digits and fails the format check, not the range check. A minus sign, tried
  // next, fails the same way instead of wrapping to a large unsigned value.
  EXPECT_EQ(parse_decimal_u64("", "knife model_resource_handle").error().message(),
            "knife model_resource_handle must be a decimal string");
  EXPECT_EQ(parse_decimal_u64("-1", "x").error().message(), "x must be a decimal string");
}

TEST(ValidatedConfigTest, RuleSelectorChecks) {
  // Rule ids are trimmed, but player references and class names are compared as written, so " p1"
  // is unknown and " CCSPlayerPawn" is no glove class. Weapon rules refuse the classes reserved
  // for knives and gloves. A source index is tied to the zero identity: required there for a
  // weapon, refused beside a real id.
  run_cases({
      {"blank rule id", rule_with(weapon_rule(), [](RewriteRule& r) { r.id = " "; }), "rewrite rule id must not be empty"},
      {"duplicate rule id", config_with([](Config& c) {
         RewriteRule second = weapon_rule(" r1 ");
         // A different item keeps the stable identity check from applying, leaving the trimmed id
         // " r1 " as the only clash.
         second.entity.item_id = id(0, 99);
         c.rewrites.push_back(second);
       }),
       "duplicate rewrite rule id \"r1\""},
      {"unknown player", rule_with(weapon_rule(), [](RewriteRule& r) { r.player = "p2"; }),
       "rule \"r1\" references unknown player \"p2\""},
      {"player reference is not trimmed", rule_with(weapon_rule(), [](RewriteRule& r) { r.player = " p1"; }),
       "rule \"r1\" references unknown player \" p1\""},
      {"blank class", rule_with(weapon_rule(), [](RewriteRule& r) { r.entity.class_name = "\t"; }),
       "entity class must not be empty"},
      {"zero id without materialize", rule_with(weapon_rule(), [](RewriteRule& r) { r.entity.item_id = id(0, 0); }),
       "rule \"r1\" may select a zero item identity only with missing_fields.econ=materialize"},
      {"source index zero", rule_with(materialized_weapon(), [](RewriteRule& r) { r.entity.source_definition_index = 0; }),
       "rule \"mat\" source_definition_index must be non-zero"},
      {"source index with real id", rule_with(weapon_rule(), [](RewriteRule& r) { r.entity.source_definition_index = 7; }),
       "rule \"r1\" source_definition_index is only valid for a zero item identity"},
      {"glove class padded", rule_with(glove_rule(), [](RewriteRule& r) { r.entity.class_name = " CCSPlayerPawn"; }),
       "rule \"glove\" glove entity class must be CCSPlayerPawn"},
      {"glove with source index", rule_with(glove_rule(), [](RewriteRule& r) {
         // The zero identity and the Materialize policy would make a source index legitimate on a
         // weapon, so the refusal here comes from the rule being for gloves.
         r.entity.item_id = id(0, 0);
         r.entity.source_definition_index = 5;
         r.missing_fields.econ = MissingEconPolicy::Materialize;
       }),
       "rule \"glove\" glove selectors do not use source_definition_index"},
      {"knife class", rule_with(knife_rule(), [](RewriteRule& r) { r.entity.class_name = "CKnifeGG"; }),
       "rule \"knife\" knife entity class must be CKnife"},
      {"weapon class CKnife", rule_with(weapon_rule(), [](RewriteRule& r) { r.entity.class_name = "CKnife"; }),
       "rule \"r1\" weapon entity class is not a normal weapon"},
      {"weapon class pawn", rule_with(weapon_rule(), [](RewriteRule& r) { r.entity.class_name = "CCSPlayerPawn"; }),
       "rule \"r1\" weapon entity class is not a normal weapon"},
      {"zero id weapon without source index",
       rule_with(materialized_weapon(), [](RewriteRule& r) { r.entity.source_definition_index.reset(); }),
       "rule \"mat\" needs source_definition_index to materialize a zero-ID knife or weapon"},
      {"materialized weapon", rule_with(materialized_weapon(), [](RewriteRule&) {}), ""},
  });
}

// Limits are inclusive. 16777216 is 2^24, up to which a float holds every whole number exactly;
// 16777217 would round back to 16777216. Paint kits therefore run from 1 to 2^24 and seeds from 0
// to 2^24, while wear runs from 0 to 1. A seed of -0.0 passes because it compares equal to 0.
TEST(ValidatedConfigTest, ReplacementValueChecks) {
  run_cases({
      {"empty replacement", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement = {}; }),
       "rule \"r1\" replacement is empty"},
      {"sticker alone is not empty", rule_with(weapon_rule(), [](RewriteRule& r) {
         // Clears the finish as well, so the single sticker is all that makes the replacement
         // non-empty. It also shows that a finish is optional for a weapon.
         r.replacement = {};
         r.replacement.stickers.push_back({0, 1, {}});
       }),
       ""},
      {"partial finish", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.wear.reset(); }),
       "rule \"r1\" must provide paint_kit, pattern_seed, and wear together"},
      {"paint kit max", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.paint_kit = 16777216; }), ""},
      {"paint kit past max", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.paint_kit = 16777217; }),
       "rule \"r1\" paint_kit is outside exact f32 integer range"},
      {"paint kit zero", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.paint_kit = 0; }),
       "rule \"r1\" paint_kit is outside exact f32 integer range"},
      {"pattern seed negative zero", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.pattern_seed = -0.0f; }), ""},
      {"pattern seed infinite", rule_with(weapon_rule(), [](RewriteRule& r) {
         // Infinity lies above the upper bound, but NaN in the next row compares false with both
         // bounds. A range test that only rejects values below 0 or above the maximum would let
         // NaN through, so finiteness has to be checked too.
         r.replacement.pattern_seed = std::numeric_limits<float>::infinity();
       }),
       "rule \"r1\" pattern_seed must be finite and between 0 and 16777216"},
      {"pattern seed NaN", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.pattern_seed = std::nanf(""); }),
       "rule \"r1\" pattern_seed must be finite and between 0 and 16777216"},
      {"pattern seed negative", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.pattern_seed = -1.0f; }),
       "rule \"r1\" pattern_seed must be finite and between 0 and 16777216"},
      {"wear one", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.wear = 1.0f; }), ""},
      {"wear above one", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.wear = 1.0001f; }),
       "rule \"r1\" wear must be finite and between 0 and 1"},
      {"definition index zero", rule_with(glove_rule(), [](RewriteRule& r) { r.replacement.definition_index = 0; }),
       "rule \"glove\" definition_index must be non-zero"},
      {"replacement id zero", rule_with(materialized_weapon(), [](RewriteRule& r) { r.replacement.item_id = id(0, 0); }),
       "rule \"mat\" replacement item identity must be non-zero"},
      {"replacement id without materialize", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.item_id = id(1, 1); }),
       "rule \"r1\" replacement item_id is only valid with missing_fields.econ=materialize"},
      {"materialize without definition", rule_with(materialized_weapon(), [](RewriteRule& r) {
         // The finish is still complete, so the definition is the only thing missing.
         r.replacement.definition_index.reset();
       }),
       "rule \"mat\" materialization needs definition_index and a complete finish"},
      {"materialize without visual state", rule_with(materialized_weapon(), [](RewriteRule& r) {
         r.replacement.visual_state.reset();
       }),
       "rule \"mat\" knife/weapon materialization needs an explicit visual_state"},
      {"materialize with charm", rule_with(materialized_weapon(), [](RewriteRule& r) { r.replacement.charm = CharmReplacement{1, {}}; }),
       "rule \"mat\" materialization does not support sticker or charm rewrites"},
      {"materialize without replacement id", rule_with(materialized_weapon(), [](RewriteRule& r) { r.replacement.item_id.reset(); }),
       "rule \"mat\" materialization needs a non-zero replacement item_id"},
      {"materialized glove without visual state", rule_with(glove_rule(), [](RewriteRule& r) {
         // Gloves may materialize without a visual_state, unlike knives and weapons. The selected
         // id is still (0, 11): the policy permits a zero identity but does not demand one.
         r.missing_fields.econ = MissingEconPolicy::Materialize;
         r.replacement.item_id = id(3, 4);
       }),
       ""},
      {"blank custom name", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.custom_name = " \n"; }),
       "custom_name must not be empty"},
      {"bad mesh mask", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.visual_state = VisualState{"0x3", 0}; }),
       "visual_state.mesh_group_mask must be a decimal string"},
      {"sticker slot 5 before id check", rule_with(weapon_rule(), [](RewriteRule& r) {
         // Both the slot and the sticker id are invalid, and the slot is the one reported, so its
         // range is checked first. The next row repeats slot 0 with different sticker ids, which
         // shows that uniqueness is by slot.
         r.replacement.stickers = {{5, 0, {}}};
       }),
       "rule \"r1\" sticker slot 5 is outside 0..=4"},
      {"sticker slot repeated", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.stickers = {{0, 1, {}}, {0, 2, {}}}; }),
       "rule \"r1\" repeats sticker slot 0"},
      {"sticker id zero", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.stickers = {{1, 0, {}}}; }),
       "rule \"r1\" sticker_id must be non-zero"},
      {"charm id zero", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.charm = CharmReplacement{0, {}}; }),
       "rule \"r1\" charm_id must be non-zero"},
  });
}

TEST(ValidatedConfigTest, KindSpecificChecks) {
  // Each kind has its own contract. Gloves take a custom name and a visual_state but no stickers;
  // knives need a variant and take no attachments; weapons refuse a variant. A weapon may set
  // definition_index when it materializes, as materialized_weapon does, but not when it rewrites
  // an existing item.
  run_cases({
      {"valid glove", rule_with(glove_rule(), [](RewriteRule&) {}), ""},
      {"glove without finish", rule_with(glove_rule(), [](RewriteRule& r) {
         // All three are removed because dropping only one would be a partial finish, which has an
         // error of its own.
         r.replacement.paint_kit.reset();
         r.replacement.pattern_seed.reset();
         r.replacement.wear.reset();
       }),
       "rule \"glove\" glove replacement needs definition_index and a complete finish"},
      {"glove with sticker", rule_with(glove_rule(), [](RewriteRule& r) { r.replacement.stickers = {{0, 1, {}}}; }),
       "rule \"glove\" glove replacement contains unsupported fields"},
      {"glove with name and visual state", rule_with(glove_rule(), [](RewriteRule& r) {
         r.replacement.custom_name = "x";
         r.replacement.visual_state = VisualState{"1", 2};
       }),
       ""},
      {"valid knife", rule_with(knife_rule(), [](RewriteRule&) {}), ""},
      {"knife without variant", rule_with(knife_rule(), [](RewriteRule& r) { r.replacement.knife_variant.reset(); }),
       "rule \"knife\" knife replacement needs definition_index, complete finish, and knife_variant"},
      {"knife with charm", rule_with(knife_rule(), [](RewriteRule& r) { r.replacement.charm = CharmReplacement{2, {}}; }),
       "rule \"knife\" knife attachments are not supported"},
      {"knife handle not decimal", rule_with(knife_rule(), [](RewriteRule& r) {
         // A handle that does not parse is reported with the field label and no rule id, whereas
         // the zero checks that follow name the rule.
         r.replacement.knife_variant->model_resource_handle = "abc";
       }),
       "knife model_resource_handle must be a decimal string"},
      {"knife handle zero", rule_with(knife_rule(), [](RewriteRule& r) { r.replacement.knife_variant->model_resource_handle = "0"; }),
       "rule \"knife\" knife model and subclass must be non-zero"},
      {"knife subclass zero", rule_with(knife_rule(), [](RewriteRule& r) { r.replacement.knife_variant->subclass_token = 0; }),
       "rule \"knife\" knife model and subclass must be non-zero"},
      {"versioned without patches", rule_with(knife_rule(), [](RewriteRule& r) {
         // The source text is filled in, so the empty patch list is the only fault. The next row
         // reverses this with one patch version and a source that trims to nothing.
         r.replacement.knife_variant->mapping_source = {KnifeMappingSource::Kind::Versioned, {}, "table"};
       }),
       "rule \"knife\" versioned knife mapping needs patch_versions"},
      {"versioned blank source", rule_with(knife_rule(), [](RewriteRule& r) {
         r.replacement.knife_variant->mapping_source = {KnifeMappingSource::Kind::Versioned, {1}, "  "};
       }),
       "knife mapping source must not be empty"},
      {"weapon with knife variant", rule_with(weapon_rule(), [](RewriteRule& r) {
         r.replacement.knife_variant = KnifeVariant{1, "1", {}};
       }),
       "rule \"r1\" normal weapon rules cannot contain knife_variant"},
      {"existing weapon changes definition", rule_with(weapon_rule(), [](RewriteRule& r) { r.replacement.definition_index = 7; }),
       "rule \"r1\" existing normal weapon rules cannot change definition_index"},
  });
}

TEST(ValidatedConfigTest, StableIdentityIgnoresTeam) {
  run_cases({
      {"team variants of one item", config_with([](Config& c) {
         // Both rules select item (0, 9) of player p1. The key is the player and the item id
         // without the team, so T and Ct variants still clash. The cases that follow change one
         // part of the key at a time, and either change is enough to separate the rules.
         c.rewrites[0].team = Team::T;
         RewriteRule ct = weapon_rule("r2");
         ct.team = Team::Ct;
         c.rewrites.push_back(ct);
       }),
       "rewrite rules \"r1\" and \"r2\" select the same stable econ identity; a reused item is rewritten identity-wide "
       "and cannot have separate team variants"},
      {"different item ids", config_with([](Config& c) {
         RewriteRule other = weapon_rule("r2");
         other.entity.item_id = id(0, 10);
         c.rewrites.push_back(other);
       }),
       ""},
      {"different players", config_with([](Config& c) {
         c.players.push_back({"p2", 6, {}, {}});
         RewriteRule other = weapon_rule("r2");
         // The item id stays (0, 9), so only the owner keeps the two rules apart.
         other.player = "p2";
         c.rewrites.push_back(other);
       }),
       ""},
      {"first matching pair named", config_with([](Config& c) {
         // The final order is r1, b, c, d, with clashes between r1 and c and between b and d. The
         // first is reported.
         RewriteRule b = weapon_rule("b");
         b.entity.item_id = id(0, 50);
         c.rewrites.push_back(b);
         c.rewrites.push_back(weapon_rule("c"));  // same as r1
         c.rewrites.push_back(b);                 // would pair with b, but r1/c comes first
         // Without its own id the copy would be a duplicate "b", which is a different error.
         c.rewrites.back().id = "d";
       }),
       "rewrite rules \"r1\" and \"c\" select the same stable econ identity; a reused item is rewritten identity-wide "
       "and cannot have separate team variants"},
  });
}

TEST(ValidatedConfigTest, ValidatedValuesAreResolvedAndTrimmed) {
  Config c = base_config(knife_rule());
  // The padded id has to be trimmed before rules are resolved, since they refer to "p1". This
  // player is known only by SteamID64 and the next only by account_id, so each direction of the
  // conversion is covered.
  c.players[0] = {" p1 ", std::nullopt, "76561197960265729", " Ace "};
  c.players.push_back({"p5", 5, {}, {}});
  c.rewrites[0].id = " knife ";
  // Starts with a no-break space, so trimming has to handle it as well as the plain space at the
  // end.
  c.rewrites[0].replacement.custom_name = "\u00A0Blade ";
  RewriteRule mat = materialized_weapon();
  mat.player = "p5";
  // The mask is UINT64_MAX with padding, which would be lost in any signed or narrower type;
  // body_group is signed and keeps -3.
  mat.replacement.visual_state = VisualState{" 18446744073709551615 ", -3};
  c.rewrites.push_back(mat);
  RewriteRule deagle = weapon_rule("deagle");
  deagle.entity.class_name = "CDEagle";
  c.rewrites.push_back(deagle);
  RewriteRule knife2 = knife_rule();
  knife2.id = "knife2";
  // p1 already has a knife rule for (0, 10), so another item is needed to avoid the identity
  // clash. The repeated CKnife class is what tests merging in tracked_classes.
  knife2.entity.item_id = id(0, 12);
  c.rewrites.push_back(knife2);

  auto r = std::move(c).validate();
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(c.players.empty() && c.rewrites.empty());  // consumed
  // Players and rules keep the order of the configuration, which the index checks below depend on:
  // knife, mat, deagle, knife2.
  const ValidatedConfig& v = *r;
  ASSERT_EQ(v.players().size(), 2u);
  EXPECT_EQ(v.players()[0].id, "p1");
  EXPECT_EQ(v.players()[0].name_hint, "Ace");
  EXPECT_EQ(v.players()[0].account_id, 1u);
  EXPECT_EQ(v.players()[0].steam_id64, 76561197960265729ull);
  EXPECT_EQ(v.players()[1].steam_id64, kIndividualAccountBase + 5);

  ASSERT_EQ(v.rules().size(), 4u);
  const ValidatedRule& knife = v.rules()[0];
  EXPECT_EQ(knife.id, "knife");
  EXPECT_EQ(knife.player_id, "p1");
  // The rule carries the account resolved from its player: 1 for p1 here and 5 for the rule that
  // refers to p5.
  EXPECT_EQ(knife.account_id, 1u);
  EXPECT_EQ(knife.replacement.custom_name, "Blade");
  ASSERT_TRUE(knife.replacement.knife_variant.has_value());
  EXPECT_EQ(knife.replacement.knife_variant->model_resource_handle, 123u);
  EXPECT_FALSE(knife.materialize);
  const ValidatedRule& m = v.rules()[1];
  EXPECT_TRUE(m.materialize);
  EXPECT_EQ(m.account_id, 5u);
  EXPECT_EQ(m.replacement.item_id, id(1, 2));
  ASSERT_TRUE(m.replacement.visual_state.has_value());
  EXPECT_EQ(m.replacement.visual_state->mesh_group_mask, UINT64_MAX);
  EXPECT_EQ(m.replacement.visual_state->body_group, -3);
  EXPECT_FALSE(m.replacement.knife_variant.has_value());

  EXPECT_TRUE(v.has_materialization());
  // Four rules give three classes because both knife rules share CKnife. The views point into v,
  // so they are valid only while r is alive.
  EXPECT_EQ(v.tracked_classes(), (std::set<std::string_view>{"CAK47", "CDEagle", "CKnife"}));
  auto plain = base_config(weapon_rule()).validate();
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->has_materialization());
}

TEST(ValidatedConfigTest, LoadReadsThenValidates) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() / ("dezi_vconfig_" + std::to_string(::getpid()) + ".json");
  // The temporary stream closes at the end of this statement, so the text is fully written before
  // load opens the file.
  std::ofstream(path) << R"({"schema_version": 2, "players": [], "rewrites": []})";
  auto r = ValidatedConfig::load(path);
  // Removed before any assertion can leave the test, so a failure leaves no file behind. The
  // second load relies on it being gone.
  std::filesystem::remove(path);
  ASSERT_FALSE(r.has_value());
  // A single link shows that load passes the validation error on without wrapping it. The schema
  // is reported although both lists are empty, so the version check comes first.
  EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"unsupported config schema_version 2; expected 1"}));
  auto missing = ValidatedConfig::load(path);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "failed to read config " + path.string());
}

}  // namespace
}  // namespace dezi::config
