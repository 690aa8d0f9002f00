/*
 * Checks the capture end to end on small demo files and the snapshot values on their own. The
 * fixture writes one match to a temporary directory for the whole suite, and the tests parse it
 * through collect_demo under a config built from a single rule, then compare snapshots, candidates
 * and ties with the match's known entities. The recreation test edits a copy of the script and
 * writes its own file, so the shared match stays as it was. The SnapshotValueTest cases need no
 * demo.
 */
#include "dezi_zizozude_verizure/verify/cosmetic_capture.h"

#include <gtest/gtest.h>

#include <bit>
#include <unistd.h>

#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"
#include "tests/support/demo_builder/demo_builder.h"

namespace dezi::verify {
namespace {

using testing::CosmeticFixture;
using F = CosmeticFixture;

class CosmeticCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("cosmetic_capture_" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir_);
    testing::write_cosmetic_match(*dir_ / "match.dem");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  // Parses and validates a config around one rule. A validation failure throws, because a helper
  // that returns a value cannot use ASSERT macros; the test then fails with the message.
  static config::ValidatedConfig config(const std::string& rules) {
    auto c = config::Config::parse(testing::cosmetic_config(rules));
    EXPECT_TRUE(c.has_value()) << c.error().message();
    auto v = std::move(*c).validate();
    if (!v.has_value()) throw std::runtime_error(v.error().message());
    return std::move(v).value();
  }
  // Static because the suite-level set-up and tear-down are static; it is valid only between those
  // two calls.
  static std::filesystem::path* dir_;
};
std::filesystem::path* CosmeticCaptureTest::dir_ = nullptr;

// Names CAK47, which makes that class tracked. Knives and pawns are captured under this rule too,
// since the observer follows them regardless.
constexpr const char* kRifleRule =
    R"({"id": "ak", "player": "aurora", "entity": {"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 7001}},)"
    R"( "replacement": {"paint_kit": 99, "pattern_seed": 3, "wear": 0.25}})";

// Names only the knife, so no rule asks for CAK47 and rifles must stay out of the capture.
constexpr const char* kKnifeRule =
    R"({"id": "k", "player": "aurora", "entity": {"kind": "knife", "class": "CKnife", "item_id": {"high": 1, "low": 7002}},)"
    R"( "replacement": {"definition_index": 507, "paint_kit": 99, "pattern_seed": 3, "wear": 0.25,)"
    R"( "knife_variant": {"subclass_token": 333, "model_resource_handle": "444",)"
    R"( "mapping_source": {"kind": "observed_in_input"}}}})";

// Collapses repeated snapshots of one entity, so the tests can ask which items were recorded apart
// from how often.
std::set<uint32_t> snapshot_handles(const DemoCapture& c) {
  std::set<uint32_t> out;
  for (const CosmeticSnapshot& s : c.snapshots) out.insert(s.handle);
  return out;
}

// Covers both filters: which entities earn a snapshot at all, and which later events count as a
// change.
TEST_F(CosmeticCaptureTest, RecordsRealItemsOnlyWhenTheirCosmeticStateChanges) {
  auto capture = collect_demo(*dir_ / "match.dem", config(kRifleRule));
  ASSERT_TRUE(capture.has_value()) << capture.error().message();
  // The default rifle (item id 0) and Birch's glove-less pawn (account 0) give no snapshot.
  EXPECT_EQ(snapshot_handles(*capture), (std::set<uint32_t>{F::handle(F::kAuroraPawn), F::handle(F::kRifle),
                                                            F::handle(F::kKnife), F::handle(F::kOtherRifle),
                                                            F::handle(F::kOtherKnife)}));
  // Ammunition and health change every tick; only the rifle's paint re-send at tick 4 is a
  // cosmetic change after the first tick.
  std::vector<const CosmeticSnapshot*> later;
  // Snapshots of tick 1 are the items' first appearances; what remains must come from a real
  // change.
  for (const CosmeticSnapshot& s : capture->snapshots) {
    if (s.tick > 1) later.push_back(&s);
  }
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0]->tick, 4u);
  EXPECT_EQ(later[0]->handle, F::handle(F::kRifle));
  // Element 0000 is the first attribute. float_bits gives a value only for a float, so this also
  // checks that the raw value kept its kind.
  const auto& raw = later[0]->state.dynamic_fields.at(
      "m_AttributeManager.m_Item.m_NetworkedDynamicAttributes.m_Attributes.0000.m_iRawValue32");
  EXPECT_EQ(raw.float_bits(), std::bit_cast<uint32_t>(45.0f));

  // Relies on parse order: the first snapshot in the demo is expected to be the pawn's.
  const CosmeticState& glove = capture->snapshots.front().state;
  EXPECT_EQ(glove.kind, ItemKind::Glove);
  // A recorded 0 and a missing value are different results: the pawn does carry the glove field,
  // but no fallback paint.
  EXPECT_EQ(glove.glove_changed, 0);
  EXPECT_EQ(glove.fallback_paint_kit, std::nullopt);
  EXPECT_EQ(glove.dynamic_attribute_count, 3u);
  // 1 + 3 * 5 = 16. The count is present only because read_state adds it apart from the listed
  // fields.
  EXPECT_EQ(glove.dynamic_fields.size(), 16u);  // the count and five members of three elements
}

// Follows the ties in each direction: steam id to controller, controller to pawn, pawn back to
// controller, and item to owner.
TEST_F(CosmeticCaptureTest, TiesItemsToPlayersThroughControllersPawnsAndOwners) {
  auto capture = collect_demo(*dir_ / "match.dem", config(kRifleRule));
  ASSERT_TRUE(capture.has_value()) << capture.error().message();
  EXPECT_EQ(capture->player_names, (std::map<uint64_t, std::set<std::string>>{{F::kAuroraSteam, {"Aurora"}},
                                                                              {F::kBirchSteam, {"Birch"}}}));
  // The controllers sit at entity indexes 1 (Aurora) and 2 (Birch).
  EXPECT_EQ(capture->controllers_by_steam_id.at(F::kBirchSteam), std::set<uint32_t>{F::handle(2)});
  EXPECT_EQ(capture->pawns_by_controller.at(F::handle(1)), std::set<uint32_t>{F::handle(F::kAuroraPawn)});
  EXPECT_EQ(capture->controllers_by_pawn.at(F::handle(F::kBirchPawn)), std::set<uint32_t>{F::handle(2)});

  // This rifle has no snapshot, yet its candidate must still hold everything needed to find its
  // player.
  const EntityCandidate& fallback = capture->candidates.at(F::handle(F::kDefaultRifle));
  EXPECT_EQ(fallback.class_name, "CAK47");
  EXPECT_EQ(fallback.teams, std::set<uint8_t>{3});
  // The zero account is dropped while the zero item id below is kept, as note_candidate treats
  // them differently.
  EXPECT_TRUE(fallback.account_ids.empty());
  EXPECT_EQ(fallback.item_ids, std::set<ItemIdentity>{ItemIdentity{}});
  EXPECT_EQ(fallback.definition_indexes, std::set<uint16_t>{7});
  EXPECT_EQ(fallback.original_owner_xuid_lows, std::set<uint32_t>{F::kBirchAccount});
  EXPECT_EQ(fallback.owner_handles, std::set<uint32_t>{F::handle(F::kBirchPawn)});
  // A pawn with account 0 is a candidate as well, although it gives no snapshot.
  EXPECT_TRUE(capture->candidates.contains(F::handle(F::kBirchPawn)));
}

// The same match under the knife rule: rifles must be missing from candidates and snapshots alike,
// not just from one of them.
TEST_F(CosmeticCaptureTest, IgnoresClassesNoRuleNames) {
  auto capture = collect_demo(*dir_ / "match.dem", config(kKnifeRule));
  ASSERT_TRUE(capture.has_value()) << capture.error().message();
  for (const auto& [handle, candidate] : capture->candidates) EXPECT_NE(candidate.class_name, "CAK47");
  for (const CosmeticSnapshot& s : capture->snapshots) EXPECT_NE(s.state.class_name, "CAK47");
  // Guards against passing on an empty capture, for which both loops above would hold.
  EXPECT_TRUE(capture->candidates.contains(F::handle(F::kKnife)));
}

// Joins two cases in one demo: an item that comes back unchanged, and player names with outer or
// only whitespace.
TEST_F(CosmeticCaptureTest, RecreationAndNamesAsStored) {
  using vantora::testing::EntityOp;
  using vantora::testing::EntityOpKind;
  vantora::testing::DemoScript script = testing::cosmetic_match();
  // The knife is deleted at tick 3 and created again, unchanged, at tick 5.
  EntityOp create;
  // The creation is copied out of the first tick so that the same entity can be added again with
  // identical fields.
  for (const EntityOp& op : script.ticks[0].entities) {
    if (op.index == F::kKnife) create = op;
  }
  // From tick 3 on, the knife's own operations are removed before the new ones go in; otherwise
  // tick 4 could update an entity that does not exist.
  for (auto& tick : script.ticks) {
    if (tick.tick < 3) continue;
    std::erase_if(tick.entities, [](const EntityOp& op) { return op.index == F::kKnife; });
    if (tick.tick == 3) tick.entities.push_back({EntityOpKind::Delete, F::kKnife, {}, 0, {}});
    if (tick.tick == 5) tick.entities.push_back(create);
  }
  auto name = [](const char* text) {
    return vantora::testing::FieldAssign{"m_iszPlayerName", tessel::entity::FieldValue(std::string(text)), 0};
  };
  // One name is padded and one is blank: the first must be kept as a second spelling, the other
  // ignored.
  script.ticks[1].entities.push_back({EntityOpKind::Update, 1, {}, 0, {name(" Aurora ")}});
  script.ticks[1].entities.push_back({EntityOpKind::Update, 2, {}, 0, {name("   ")}});
  const auto path = *dir_ / "recreated.dem";
  auto written = vantora::testing::write_demo_file(script, path.string());
  ASSERT_TRUE(written.has_value()) << written.error().display();

  auto capture = collect_demo(path, config(kRifleRule));
  ASSERT_TRUE(capture.has_value()) << capture.error().message();
  std::vector<uint32_t> knife_ticks;
  for (const CosmeticSnapshot& s : capture->snapshots) {
    if (s.handle == F::handle(F::kKnife) && s.tick > 1) knife_ticks.push_back(s.tick);
  }
  // The state equals that of tick 1, so this snapshot exists only because deletion and creation
  // clear the remembered state.
  EXPECT_EQ(knife_ticks, std::vector<uint32_t>{5});
  EXPECT_EQ(capture->player_names, (std::map<uint64_t, std::set<std::string>>{
                                       {F::kAuroraSteam, {" Aurora ", "Aurora"}}, {F::kBirchSteam, {"Birch"}}}));
}

// The context text replaces the message at the top level, so the path can be compared exactly.
TEST_F(CosmeticCaptureTest, MissingDemoFailsWithItsPath) {
  auto capture = collect_demo(*dir_ / "absent.dem", config(kRifleRule));
  ASSERT_FALSE(capture.has_value());
  EXPECT_EQ(capture.error().message(), "failed to open demo " + (*dir_ / "absent.dem").string());
}

// As floats, -0.0f and 0.0f compare equal; their bits differ in the sign, so as snapshot values
// they must not.
TEST(SnapshotValueTest, ComparesFloatsByBitsAndKeepsKinds) {
  using tessel::entity::FieldValue;
  EXPECT_NE(SnapshotValue::from(FieldValue(-0.0f)), SnapshotValue::from(FieldValue(0.0f)));
  EXPECT_EQ(SnapshotValue::from(FieldValue(1.5f)), SnapshotValue::from(FieldValue(1.5f)));
  // Same 32 bits, different kinds.
  EXPECT_NE(SnapshotValue::from(FieldValue(std::bit_cast<float>(7u))), SnapshotValue::from(FieldValue(uint32_t{7})));
  // Floats print as their bits in decimal: 1.0f is 0x3F800000, which is 1065353216.
  struct Case {
    FieldValue in;
    const char* debug;
  };
  for (const Case& c : {Case{FieldValue(1.0f), "Float(1065353216)"}, Case{FieldValue(uint32_t{7}), "Unsigned32(7)"},
                        Case{FieldValue(std::string("a\"b")), "String(\"a\\\"b\")"},
                        Case{FieldValue(int8_t{-3}), "Signed8(-3)"},
                        Case{FieldValue(std::array<float, 2>{0.0f, 1.0f}), "Vector2D([0, 1065353216])"},
                        Case{FieldValue(true), "Boolean(true)"}}) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(SnapshotValue::from(c.in).debug(), c.debug);
  }
}

// Checks the start and the end of the text: four spaces per level, a comma after each member
// including the last, and Some opened over several lines.
TEST(SnapshotValueTest, PrettyDebugPutsEveryMemberOnItsOwnLine) {
  CosmeticSnapshot s{5, 9, {}};
  s.state.class_name = "CAK47";
  s.state.team = 2;
  s.state.dynamic_fields.emplace("p", SnapshotValue::from(tessel::entity::FieldValue(uint16_t{6})));
  const std::string pretty = pretty_debug(s);
  EXPECT_NE(pretty.find("CosmeticSnapshot {\n    tick: 5,\n    handle: 9,\n    state: CosmeticState {\n"
                        "        kind: Weapon,\n        class: \"CAK47\",\n        team: Some(\n            2,\n"
                        "        ),\n"),
            std::string::npos)
      << pretty;
  EXPECT_NE(pretty.find("        dynamic_fields: {\n            \"p\": Unsigned16(\n                6,\n            ),\n"
                        "        },\n    },\n}"),
            std::string::npos)
      << pretty;
  // The compact form shows an unset account and item id as zeros, while an optional field shows
  // Some or None.
  EXPECT_NE(debug(s).find("team: Some(2), account_id: 0, item_id: ItemIdentity { high: 0, low: 0 }"),
            std::string::npos);
}

}  // namespace
}  // namespace dezi::verify
