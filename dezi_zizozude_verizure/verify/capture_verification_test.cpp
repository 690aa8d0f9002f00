/*
 * Tests the verification on small captures built by hand, without reading a demo. Most cases start
 * from base_pair, a valid rewrite of one target next to one unrelated item, and then alter a
 * single thing before calling verify_captures. The remaining tests call the field helpers
 * directly. Rules are written as JSON and go through the real config parser and validator, so a
 * rule must be valid there before a test can use it.
 */
#include "dezi_zizozude_verizure/verify/capture_verification.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace dezi::verify {
namespace {

using tessel::entity::FieldValue;

const std::string kAttr = "m_AttributeManager.m_Item.m_NetworkedDynamicAttributes.m_Attributes";
// kTarget and kSecond are handles that tests may assign to the rule; kOther stands for an item
// without one.
constexpr uint32_t kTarget = 1000;
constexpr uint32_t kSecond = 1001;
constexpr uint32_t kOther = 2000;

config::ValidatedConfig make_config(const std::string& rules) {
  auto c = config::Config::parse(R"({"schema_version": 1, "players": [{"id": "p", "account_id": 5}], "rewrites": [)" +
                                 rules + "]}");
  // Throwing makes a mistake in a rule's JSON fail the test with the parser's own message, instead
  // of surfacing later as an odd verification result.
  if (!c.has_value()) throw std::runtime_error(c.error().message());
  auto v = std::move(*c).validate();
  if (!v.has_value()) throw std::runtime_error(v.error().message());
  return std::move(v).value();
}

// Asks for attributes 6, 7 and 8 with the values 99, 3 and 0.25. The custom name is not requested,
// so tests can change it to provoke an error.
const std::string kPaintRule =
    R"({"id": "ak", "player": "p", "entity": {"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 2}},)"
    R"( "replacement": {"paint_kit": 99, "pattern_seed": 3, "wear": 0.25}})";

// A rifle state with attribute elements (definition index, value).
CosmeticState rifle(const std::vector<std::pair<uint16_t, float>>& attributes, const std::string& name = "") {
  CosmeticState s;
  s.kind = config::ItemKind::Weapon;
  s.class_name = "CAK47";
  s.team = 2;
  s.account_id = 5;
  s.item_id = {1, 2};
  s.definition_index = 7;
  s.custom_name = name;
  s.dynamic_attribute_count = static_cast<uint32_t>(attributes.size());
  // The bare attribute name holds the number of elements, next to the entries of the elements
  // themselves.
  s.dynamic_fields.emplace(kAttr, SnapshotValue::from(FieldValue(s.dynamic_attribute_count.value())));
  for (size_t i = 0; i < attributes.size(); ++i) {
    char e[8];
    // Gives names such as ".0000" and ".0001". Five characters and the terminator fit in the 8
    // bytes.
    std::snprintf(e, sizeof e, ".%04u", static_cast<unsigned>(i));
    const std::string el = kAttr + e;
    // The index is stored as a 16-bit integer and the two values as floats, which is what
    // observe_attribute expects when it reads the definition and compares float bits.
    s.dynamic_fields.emplace(el + ".m_iAttributeDefinitionIndex", SnapshotValue::from(FieldValue(attributes[i].first)));
    s.dynamic_fields.emplace(el + ".m_iRawValue32", SnapshotValue::from(FieldValue(attributes[i].second)));
    s.dynamic_fields.emplace(el + ".m_flInitialValue", SnapshotValue::from(FieldValue(attributes[i].second)));
  }
  return s;
}
// Only the paint differs between the two lists, 44 against 99. Seed and wear already hold the
// requested values, so undoing the rewrite leaves just the two paint entries unseen.
const std::vector<std::pair<uint16_t, float>> kBefore = {{6, 44.0f}, {7, 3.0f}, {8, 0.25f}};
const std::vector<std::pair<uint16_t, float>> kAfter = {{6, 99.0f}, {7, 3.0f}, {8, 0.25f}};

// Maps every handle to rule index 0, so it suits configs with exactly one rule. The loop has to
// run before the set is moved into rule_handles.
ResolvedTargets targets(std::set<uint32_t> handles) {
  ResolvedTargets t;
  for (uint32_t h : handles) t.rule_by_handle[h] = 0;
  t.rule_handles = {std::move(handles)};
  return t;
}

struct Pair {
  DemoCapture input;
  DemoCapture rewritten;
};
// In each capture the target is snapshot 0 and the unrelated item is snapshot 1; the edits in
// later tests rely on these positions.
Pair base_pair() {
  Pair p;
  p.input.snapshots = {{1, kTarget, rifle(kBefore)}, {1, kOther, rifle({{6, 12.0f}}, "theirs")}};
  p.rewritten.snapshots = {{1, kTarget, rifle(kAfter)}, {1, kOther, rifle({{6, 12.0f}}, "theirs")}};
  return p;
}

TEST(CaptureVerificationTest, PassesWhenOnlyRequestedValuesChanged) {
  Pair p = base_pair();
  p.input.snapshots.push_back({2, kOther + 1, rifle({}, "knife")});
  // The kind is changed before the snapshot is copied to the rewritten side, so both captures hold
  // the same knife.
  p.input.snapshots.back().state.kind = config::ItemKind::Knife;
  p.rewritten.snapshots.push_back(p.input.snapshots.back());
  auto v = verify_captures(p.input, p.rewritten, make_config(kPaintRule), targets({kTarget}));
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(v->verified_snapshots, 1u);
  EXPECT_EQ(v->verified_handles, 1u);
  EXPECT_EQ(v->unchanged_target_snapshots, 1u);
  // Handles 2000 and 2001 have no rule; the second is the knife counted in the next check.
  EXPECT_EQ(v->unconfigured_snapshots, 2u);
  EXPECT_EQ(v->unconfigured_knife_snapshots, 1u);
  EXPECT_EQ(v->verified_handles_per_rule, (std::map<std::string, uint64_t>{{"ak", 1}}));
}

// Each edit breaks one promise, and the expected text shows which check reported it. Where an edit
// could trip more than one check, the order inside verify_captures decides the message.
TEST(CaptureVerificationTest, NamesTheFirstBrokenPromise) {
  struct Case {
    const char* name;
    std::function<void(Pair&)> edit;
    std::set<uint32_t> handles;
    std::string message;  // a prefix of the error
  };
  const std::vector<Case> cases = {
      {"unrelated item changed", [](Pair& p) { p.rewritten.snapshots[1].state.custom_name = "mine"; }, {kTarget},
       "unconfigured cosmetic snapshot 0 changed\noriginal=CosmeticSnapshot {\n    tick: 1,\n    handle: 2000,\n"},
      {"unrelated snapshot added",
       [](Pair& p) { p.rewritten.snapshots.push_back({3, kOther, rifle({{6, 13.0f}}, "theirs")}); }, {kTarget},
       "unconfigured cosmetic snapshot count changed: 1 -> 2"},
      {"target changed a field nobody asked for",
       [](Pair& p) { p.rewritten.snapshots[0].state.custom_name = "renamed"; }, {kTarget},
       "rule \"ak\" changed non-requested target fields at tick 1 handle 1000"},
      {"requested value never shows", [](Pair& p) { p.rewritten.snapshots[0].state = rifle(kBefore); }, {kTarget},
       "rule \"ak\" never materialized requested fields [\"paint.initial\", \"paint.raw\"]; transient states are "
       "allowed, but every requested field must appear"},
      {"a target without any verified state",
       [](Pair& p) {
         // The ticks differ, 1 against 5, so the masked comparison is skipped for this handle.
         // Attribute 9 is not requested, so nothing is observed on it either. The first target
         // completes the checklist, which leaves the missing handle as the only error.
         p.input.snapshots.push_back({1, kSecond, rifle(kBefore)});
         p.rewritten.snapshots.push_back({5, kSecond, rifle({{9, 1.0f}})});
       },
       {kTarget, kSecond}, "rule \"ak\" has rewritten handles with no verified cosmetic state: {1001}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p = base_pair();
    c.edit(p);
    auto v = verify_captures(p.input, p.rewritten, make_config(kPaintRule), targets(c.handles));
    ASSERT_FALSE(v.has_value());
    EXPECT_TRUE(v.error().message().starts_with(c.message)) << v.error().message();
  }
}

TEST(CaptureVerificationTest, TransientTargetStatesAreNotCompared) {
  Pair p = base_pair();
  // At a tick the input has no snapshot for: a different name is allowed, not compared.
  p.rewritten.snapshots.push_back({9, kTarget, rifle(kAfter, "transient")});
  auto v = verify_captures(p.input, p.rewritten, make_config(kPaintRule), targets({kTarget}));
  ASSERT_TRUE(v.has_value()) << v.error().message();
  // Both target snapshots show requested values, but only the one at tick 1 has an input state to
  // be compared with.
  EXPECT_EQ(v->verified_snapshots, 2u);
  EXPECT_EQ(v->unchanged_target_snapshots, 1u);
}

// Gives no visual state, so the expected mesh and body must come from the team. The materialize
// setting adds the fixed economy fields to the checklist.
const std::string kGloveRule =
    R"({"id": "g", "player": "p", "entity": {"kind": "glove", "class": "CCSPlayerPawn", "item_id": {"high": 0, "low": 0}},)"
    R"( "replacement": {"item_id": {"high": 0, "low": 9}, "definition_index": 5030, "paint_kit": 1,)"
    R"( "pattern_seed": 2, "wear": 0.5}, "missing_fields": {"econ": "materialize"}})";

TEST(CaptureVerificationTest, RequestedFieldsOfAMaterializingGloveRule) {
  const auto config = make_config(kGloveRule);
  const config::ValidatedRule& rule = config.rules()[0];
  // The map iterates in sorted order, so the expected list below is alphabetical and not in the
  // order the names were added.
  std::vector<std::string> names;
  for (const auto& [name, seen] : required_rule_fields(rule)) {
    EXPECT_FALSE(seen);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"account_id", "definition_index", "dynamic_attribute_count",
                                             "entity_level", "entity_quality", "glove_changed", "initialized",
                                             "inventory_position", "item_id", "paint.initial", "paint.raw",
                                             "seed.initial", "seed.raw", "visual_body", "visual_mesh", "wear.initial",
                                             "wear.raw"}));
  // Without a team the glove model cannot be judged: "visual_mesh" is never observed.
  CosmeticState glove;
  glove.kind = config::ItemKind::Glove;
  // Mask 9 with body group 0 is the pair expected for team 3, so the same state passes for that
  // team and fails for team 2, which expects 2 and 1.
  glove.mesh_group_mask = 9;
  glove.body_group = 0;
  EXPECT_FALSE(observe_state(glove, rule).contains("visual_mesh"));
  glove.team = 3;
  EXPECT_TRUE(observe_state(glove, rule).at("visual_mesh"));
  EXPECT_TRUE(observe_state(glove, rule).at("visual_body"));
  glove.team = 2;
  EXPECT_FALSE(observe_state(glove, rule).at("visual_mesh"));
}

TEST(CaptureVerificationTest, MaskBlanksOnlyWhatTheRuleMayChange) {
  const auto config = make_config(kPaintRule);
  // Element 0000 carries the requested paint, while element 0001 carries sticker definition 113,
  // which this rule does not mention.
  CosmeticState s = rifle({{6, 44.0f}, {113, 1.0f}}, "name");
  mask_requested_fields(s, config.rules()[0]);
  EXPECT_FALSE(s.dynamic_fields.contains(kAttr + ".0000.m_iRawValue32"));
  EXPECT_FALSE(s.dynamic_fields.contains(kAttr + ".0000.m_flInitialValue"));
  EXPECT_TRUE(s.dynamic_fields.contains(kAttr + ".0000.m_iAttributeDefinitionIndex"));
  EXPECT_TRUE(s.dynamic_fields.contains(kAttr + ".0001.m_iRawValue32"));  // a sticker nobody asked for
  EXPECT_EQ(s.custom_name, "name");
  EXPECT_EQ(s.item_id, (config::ItemIdentity{1, 2}));

  RequestedFields seen;
  // A sticker id is compared as integer bits, so the helper's float must have the bit pattern of
  // 42, not the value 42.0f.
  observe_attribute(seen, rifle({{113, std::bit_cast<float>(42u)}}), 113, 42u, "sticker_slot_0");
  EXPECT_EQ(seen, (RequestedFields{{"sticker_slot_0.initial", true}, {"sticker_slot_0.raw", true}}));
  // Reuses the same map to show that a later state without the attribute overwrites the earlier
  // true results with false.
  observe_attribute(seen, rifle({{6, 1.0f}}), 113, 42u, "sticker_slot_0");
  EXPECT_EQ(seen, (RequestedFields{{"sticker_slot_0.initial", false}, {"sticker_slot_0.raw", false}}));
}

}  // namespace
}  // namespace dezi::verify
