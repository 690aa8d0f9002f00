/*
 * Calls the rewriter's hooks directly with chosen field names and values, and checks the returned
 * values, the counters and the error texts. Rules pass through the real config parsing and
 * validation, while the target table is built by hand. Most entities come from one fixture demo,
 * parsed once for the suite and only read by the tests. Each test makes its own rewriter, so
 * counts and errors start empty. The last test skips the rewriter and calls materialized_fields on
 * small hand-made entities.
 */
#include "dezi_zizozude_verizure/rewrite/cosmetic_rewriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>

#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"
#include "tessel/entity/testing/schema_builder.h"
#include "tessel/parser/context.h"

namespace dezi::rewrite {
namespace {

namespace fs = std::filesystem;
using testing::CosmeticFixture;
using F = CosmeticFixture;

const std::string kAttr = "m_AttributeManager.m_Item.m_NetworkedDynamicAttributes.m_Attributes";
const std::string kMesh = "CBodyComponent.m_skeletonInstance.m_modelState.m_MeshGroupMask";
const std::string kBody = "CBodyComponent.m_skeletonInstance.m_modelState.m_nBodyGroupChoices.0000";

// Takes one or more rule objects separated by commas. Bad input throws with the parser's or
// validator's message, because a function that returns a value cannot use the fatal ASSERT macros.
std::shared_ptr<const config::ValidatedConfig> make_config(const std::string& rules) {
  auto c = config::Config::parse(testing::cosmetic_config(rules));
  if (!c.has_value()) throw std::runtime_error(c.error().message());
  auto v = std::move(*c).validate();
  if (!v.has_value()) throw std::runtime_error(v.error().message());
  return std::make_shared<const config::ValidatedConfig>(std::move(v).value());
}

// Rule 0 owns `handle`.
std::shared_ptr<const verify::ResolvedTargets> target(uint32_t handle) {
  // The two tables describe the same link from both sides and have to agree. The rule under test
  // must come first in its config, since the index is fixed at 0.
  auto t = std::make_shared<verify::ResolvedTargets>();
  t->rule_handles = {{handle}};
  t->rule_by_handle = {{handle, 0}};
  return t;
}

// The argument is the inside of the replacement object, without braces. There is no missing_fields
// entry, so the rule takes the existing_only path and adds nothing on creation.
std::string rifle_rule(const std::string& replacement) {
  return R"({"id": "ak", "player": "aurora", "entity": {"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 7001}},)"
         R"( "replacement": {)" + replacement + "}}";
}
// Also an existing-only rule, with no visual_state. The subclass token is a JSON number, but the
// model handle is written as a string.
const std::string kKnifeRule =
    R"({"id": "knife", "player": "aurora", "entity": {"kind": "knife", "class": "CKnife", "item_id": {"high": 1, "low": 7002}},)"
    R"( "replacement": {"definition_index": 507, "paint_kit": 40, "pattern_seed": 7, "wear": 0.5,)"
    R"( "knife_variant": {"subclass_token": 333, "model_resource_handle": "444", "mapping_source": {"kind": "observed_in_input"}}}})";

// Asks for materializing, so the replacement has to name item_id, definition_index, paint_kit,
// pattern_seed and wear. It leaves out visual_state, which makes the mesh mask and body group
// depend on the pawn's team or on the `team` argument.
std::string glove_rule(const std::string& player, const std::string& team, const std::string& id = "g") {
  return R"({"id": ")" + id + R"(", "player": ")" + player + R"(", "team": ")" + team +
         R"(", "entity": {"kind": "glove", "class": "CCSPlayerPawn", "item_id": {"high": 0, "low": 0}},)"
         R"( "replacement": {"item_id": {"high": 0, "low": 9}, "definition_index": 5030, "paint_kit": 1,)"
         R"( "pattern_seed": 2, "wear": 0.5}, "missing_fields": {"econ": "materialize"}})";
}

// The parser is static and shared, while ctx_ belongs to the fixture object that GoogleTest
// creates afresh for each test. A tick set in one test therefore does not reach the next.
class CosmeticRewriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time from writing the same file.
    const fs::path path = fs::temp_directory_path() / ("cosmetic_rewriter_" + std::to_string(::getpid()) + ".dem");
    testing::write_cosmetic_match(path);
    // Ownership moves to the raw static pointer until TearDownTestSuite deletes it. The references
    // from at() point into this parser and must not outlive it.
    parser_ = testing::parse_to_end(path).release();
    fs::remove(path);
  }
  static void TearDownTestSuite() { delete parser_; }
  static const Entity& at(uint32_t index) { return testing::entity_at(*parser_, index); }
  static tessel::parser::Parser* parser_;
  tessel::parser::Context ctx_;
};
tessel::parser::Parser* CosmeticRewriterTest::parser_ = nullptr;

// The rule sets every kind of replacement a rifle can have here, and the table mixes fields it
// names with fields it must leave alone. An empty expected value means that the stream value is
// kept.
TEST_F(CosmeticRewriterTest, ExistingOnlyReplacesTheOfferedFieldsItNames) {
  CosmeticRewriter r(make_config(rifle_rule(
                         R"("paint_kit": 44, "pattern_seed": 3, "wear": 0.25, "custom_name": "X",)"
                         R"( "stickers": [{"slot": 0, "sticker_id": 5}], "charm": {"charm_id": 6},)"
                         R"( "visual_state": {"mesh_group_mask": "7", "body_group": -1})")),
                     target(F::handle(F::kRifle)));
  const Entity& rifle = at(F::kRifle);
  struct Case {
    std::string field;
    FieldValue current;
    std::optional<FieldValue> expected;
  };
  const std::vector<Case> cases = {
      {kAttr + ".0000.m_iRawValue32", FieldValue(45.0f), FieldValue(44.0f)},
      {kAttr + ".0000.m_flInitialValue", FieldValue(44.0f), FieldValue(44.0f)},  // counted even when equal
      {kAttr + ".0000.m_bSetBonus", FieldValue(false), std::nullopt},
      {kAttr + ".0001.m_iRawValue32", FieldValue(3.0f), FieldValue(3.0f)},
      {kAttr + ".0003.m_iRawValue32", FieldValue(std::bit_cast<float>(F::kStickerId)), FieldValue(std::bit_cast<float>(5u))},
      {kAttr + ".0004.m_flInitialValue", FieldValue(std::bit_cast<float>(F::kCharmId)), FieldValue(std::bit_cast<float>(6u))},
      {"m_AttributeManager.m_Item.m_szCustomName", FieldValue(std::string("")), FieldValue(std::string("X"))},
      {"m_AttributeManager.m_Item.m_iItemDefinitionIndex", FieldValue(uint16_t{7}), std::nullopt},
      {kMesh, FieldValue(uint64_t{1}), FieldValue(uint64_t{7})},
      {kBody, FieldValue(int32_t{0}), FieldValue(int32_t{-1})},
      {"m_iClip1", FieldValue(int32_t{30}), std::nullopt},
      {"m_nSubclassID", FieldValue(uint32_t{5}), std::nullopt},  // no knife variant configured
  };
  // All cases share one rewriter, so the totals checked after the loop add up over the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(r.replace_entity_field(ctx_, true, rifle, c.field, c.current), c.expected);
  }
  EXPECT_TRUE(r.errors().empty()) << *r.errors().begin();
  // Eight of the twelve cases expect a value. The set bonus, definition index, clip and subclass
  // cases expect none and are not counted.
  EXPECT_EQ(r.replaced_fields(), 8u);
  EXPECT_EQ(r.replacements()[0].handles, std::set<uint32_t>{F::handle(F::kRifle)});
  // Counts go by full field name: the raw value and the initial value of element 0000 are separate
  // entries with one replacement each.
  EXPECT_EQ(r.replacements()[0].fields.at(kAttr + ".0000.m_iRawValue32"), 1u);
  // Other entities are not targets: nothing offered, nothing counted.
  EXPECT_EQ(r.replace_entity_field(ctx_, true, at(F::kOtherRifle), kAttr + ".0000.m_iRawValue32", FieldValue(12.0f)),
            std::nullopt);
  EXPECT_EQ(r.replaced_fields(), 8u);
  EXPECT_TRUE(r.append_entity_fields(ctx_, false, rifle).empty());  // existing-only never adds fields
}

// Each case meets a field the rule wants to change but must not: the current id differs from the
// expected one, or the value has another kind. The raw value Signed32 44 is refused although its
// number equals the configured paint kit.
TEST_F(CosmeticRewriterTest, MismatchesKeepTheStreamValueAndAreRecordedOnce) {
  CosmeticRewriter r(make_config(rifle_rule(
                         R"("paint_kit": 44, "pattern_seed": 3, "wear": 0.25,)"
                         R"( "stickers": [{"slot": 0, "sticker_id": 5, "expected_current_id": 1}],)"
                         R"( "charm": {"charm_id": 6, "expected_current_id": 2},)"
                         R"( "visual_state": {"mesh_group_mask": "7", "body_group": -1})")),
                     target(F::handle(F::kRifle)));
  const Entity& rifle = at(F::kRifle);
  struct Case {
    std::string field;
    FieldValue current;
  };
  const std::vector<Case> cases = {
      {kAttr + ".0003.m_iRawValue32", FieldValue(std::bit_cast<float>(F::kStickerId))},
      {kAttr + ".0003.m_iRawValue32", FieldValue(std::bit_cast<float>(F::kStickerId))},  // the same error again
      {kAttr + ".0004.m_iRawValue32", FieldValue(std::bit_cast<float>(F::kCharmId))},
      {kAttr + ".0000.m_iRawValue32", FieldValue(int32_t{44})},
      {kMesh, FieldValue(int32_t{1})},
      {kBody, FieldValue(uint64_t{0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(r.replace_entity_field(ctx_, true, rifle, c.field, c.current), std::nullopt);
  }
  const std::string prefix = "rule \"ak\", entity " + std::to_string(F::handle(F::kRifle)) + ": ";
  // Six calls leave five errors, because the repeated sticker case produces the same text. The set
  // sorts its entries, so this list does not follow the order of the calls.
  EXPECT_EQ(r.errors(), (std::set<std::string>{
                            prefix + "charm expected current ID Some(2), found 77",
                            prefix + "dynamic attribute 6 has unexpected type Signed32",
                            prefix + "sticker slot 0 expected current ID Some(1), found 4321",
                            prefix + "visual body group field has unexpected type Unsigned64",
                            prefix + "visual mesh group field has unexpected type Signed32",
                        }));
  // A refused field returns before the counters are touched.
  EXPECT_EQ(r.replaced_fields(), 0u);

  // A second rewriter covers the fields with fixed names that only a knife rule replaces, or that
  // the rifle rule leaves unset. Each value is unsigned but of the wrong width, which is enough
  // for a refusal.
  CosmeticRewriter knife(make_config(kKnifeRule), target(F::handle(F::kKnife)));
  for (const auto& [field, current] : std::vector<std::pair<std::string, FieldValue>>{
           {"m_AttributeManager.m_Item.m_iItemDefinitionIndex", FieldValue(uint32_t{500})},
           {"m_nSubclassID", FieldValue(uint64_t{111})},
           {"CBodyComponent.m_skeletonInstance.m_modelState.m_hModel", FieldValue(uint32_t{222})}}) {
    EXPECT_EQ(knife.replace_entity_field(ctx_, true, at(F::kKnife), field, current), std::nullopt) << field;
  }
  const std::string knife_prefix = "rule \"knife\", entity " + std::to_string(F::handle(F::kKnife)) + ": ";
  EXPECT_EQ(knife.errors(), (std::set<std::string>{knife_prefix + "definition index field has unexpected type Unsigned32",
                                                   knife_prefix + "knife model field has unexpected type Unsigned32",
                                                   knife_prefix + "knife subclass field has unexpected type Unsigned64"}));
}

// Offers the three fields with the kinds the rule expects. The fixture constants
// kOtherKnifeSubclass and kOtherKnifeModel have to match the 333 and 444 written in kKnifeRule.
TEST_F(CosmeticRewriterTest, KnifeVariantReplacesDefinitionSubclassAndModel) {
  CosmeticRewriter knife(make_config(kKnifeRule), target(F::handle(F::kKnife)));
  const Entity& e = at(F::kKnife);
  EXPECT_EQ(knife.replace_entity_field(ctx_, true, e, "m_AttributeManager.m_Item.m_iItemDefinitionIndex",
                                       FieldValue(uint16_t{500})),
            FieldValue(uint16_t{507}));
  EXPECT_EQ(knife.replace_entity_field(ctx_, true, e, "m_nSubclassID", FieldValue(uint32_t{111})),
            FieldValue(uint32_t{F::kOtherKnifeSubclass}));
  EXPECT_EQ(knife.replace_entity_field(ctx_, true, e, "CBodyComponent.m_skeletonInstance.m_modelState.m_hModel",
                                       FieldValue(uint64_t{222})),
            FieldValue(uint64_t{F::kOtherKnifeModel}));
  EXPECT_TRUE(knife.errors().empty());
}

// Plays one creation in the order the rewriter needs: the carried fields first, then the request
// for additions.
TEST_F(CosmeticRewriterTest, MaterializeReplacesPresentFieldsAndAddsTheRestOnCreationOnly) {
  CosmeticRewriter r(make_config(glove_rule("birch", "any")), target(F::handle(F::kBirchPawn)));
  const Entity& pawn = at(F::kBirchPawn);
  // Tick and handle together key the noted field names, so the tick must not change between the
  // replace calls and the append call.
  ctx_.tick = 1;
  // The creation message carries the item id (replaced) and the glove flag of another kind.
  EXPECT_EQ(r.replace_entity_field(ctx_, false, pawn, "m_EconGloves.m_iItemIDLow", FieldValue(uint32_t{0})),
            FieldValue(uint32_t{9}));
  // Refused because the list holds Unsigned8 for this flag, yet noted as present. That is why the
  // flag is missing from the added fields below.
  EXPECT_EQ(r.replace_entity_field(ctx_, false, pawn, "m_nEconGlovesChanged", FieldValue(int32_t{0})), std::nullopt);
  // A field outside the configured list is passed over without an error.
  EXPECT_EQ(r.replace_entity_field(ctx_, false, pawn, "m_iHealth", FieldValue(int32_t{100})), std::nullopt);
  // The rule's list has 27 fields. Two of them were offered above, so 25 are added; m_iHealth was
  // noted as well but is not in the list and removes nothing.
  const auto added = r.append_entity_fields(ctx_, false, pawn);
  std::map<std::string, FieldValue> by_name(added.begin(), added.end());
  EXPECT_FALSE(by_name.contains("m_EconGloves.m_iItemIDLow"));
  EXPECT_FALSE(by_name.contains("m_nEconGlovesChanged"));
  EXPECT_EQ(by_name.at("m_EconGloves.m_iItemIDHigh"), FieldValue(uint32_t{0}));
  EXPECT_EQ(by_name.at("m_EconGloves.m_iInventoryPosition"), FieldValue(uint32_t{48}));
  EXPECT_EQ(by_name.at("m_EconGloves.m_iEntityQuality"), FieldValue(int32_t{3}));
  EXPECT_EQ(by_name.at("m_EconGloves.m_iAccountID"), FieldValue(F::kBirchAccount));
  // Birch's pawn is on team 3: the counter-terrorist glove model.
  EXPECT_EQ(by_name.at(kMesh), FieldValue(uint64_t{9}));
  EXPECT_EQ(by_name.at(kBody), FieldValue(int32_t{0}));
  // Only appended fields count here. The replaced item id belongs to the other counter.
  EXPECT_EQ(r.materialized_fields_count(), added.size());
  EXPECT_EQ(r.materializations()[0].fields.at(kMesh), 1u);
  EXPECT_EQ(r.errors(), (std::set<std::string>{"rule \"g\", entity " + std::to_string(F::handle(F::kBirchPawn)) +
                                               ": field m_nEconGlovesChanged type mismatch: stream=Signed32 "
                                               "replacement=Unsigned8"}));
  // Delta updates never receive added fields.
  EXPECT_TRUE(r.append_entity_fields(ctx_, true, pawn).empty());
}

// An entity whose only field is m_iTeamNum, holding `team` when given.
Entity team_only(std::optional<uint8_t> team) {
  using namespace tessel::entity::testing;
  auto cls = std::make_shared<tessel::entity::Class>();
  cls->name = "CCSPlayerPawn";
  cls->serializer = serializer({leaf("m_iTeamNum", "uint8")});
  Entity e;
  e.entity_class = cls;
  e.index = 7;
  // Without a team the class still declares the field but the state holds no value, which the
  // lookup reports as None rather than as team 0.
  if (team) e.state.set(*cls->serializer->get_path("m_iTeamNum"), FieldValue(*team));
  return e;
}

// Rule 0 accepts any team and rule 1 names ct, so the table can tell a choice made from the pawn
// from one made from the rule. Team 4 under rule 1 shows that an unusable pawn team is not
// replaced by the rule's.
TEST_F(CosmeticRewriterTest, GloveVisualStateFollowsThePawnsTeamThenTheRules) {
  const auto config = make_config(glove_rule("aurora", "any") + "," + glove_rule("birch", "ct", "g2"));
  struct Case {
    const char* name;
    size_t rule;
    Entity entity;
    std::optional<std::pair<uint64_t, int32_t>> visual;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"T pawn", 0, team_only(2), std::pair<uint64_t, int32_t>{2, 1}, ""},
      {"CT pawn under an Any rule", 0, team_only(3), std::pair<uint64_t, int32_t>{9, 0}, ""},
      {"pawn team wins over the rule's", 1, team_only(2), std::pair<uint64_t, int32_t>{2, 1}, ""},
      {"no team number, CT rule", 1, team_only(std::nullopt), std::pair<uint64_t, int32_t>{9, 0}, ""},
      {"no team number, Any rule", 0, team_only(std::nullopt), std::nullopt,
       "cannot choose glove visual state without T/CT team (observed None)"},
      {"spectator pawn", 1, team_only(4), std::nullopt,
       "cannot choose glove visual state without T/CT team (observed Some(4))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called directly, so no cached list is involved and the error is the bare message, without
    // the rule and entity prefix that record_error adds.
    auto fields = materialized_fields(config->rules()[c.rule], c.entity);
    if (!c.visual) {
      ASSERT_FALSE(fields.has_value());
      EXPECT_EQ(fields.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(fields.has_value()) << fields.error().message();
    ASSERT_EQ(fields->size(), 27u);  // 9 econ fields, 3 x 5 attribute members, glove flag, mask, body
    // The visual pair is added last, mask before body group, hence positions 25 and 26. The fatal
    // size check above keeps these indexes within the list.
    EXPECT_EQ((*fields)[25], (FieldInjection{kMesh, FieldValue(c.visual->first)}));
    EXPECT_EQ((*fields)[26], (FieldInjection{kBody, FieldValue(c.visual->second)}));
  }
}

}  // namespace
}  // namespace dezi::rewrite
