// The array readers of smokes and fires, the projectile and fire rows and the smoke and fire
// change rows, over hand-made entities on a parser of the builder's utility match, and the
// whole second pass over that match.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>
#include <string>
#include <vector>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/utility/projectiles.h"
#include "kestrix/parser/second_pass/utility/smoke_fire_arrays.h"
#include "kestrix/parser/second_pass/utility/smoke_fire_rows.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;
using first_pass::PropInfo;
using U = vantora::testing::UtilityMatch;

// The base id holds a count or a whole list, so the first element used in the tests is always at
// one past these values.
constexpr uint32_t kVoxel = first_pass::kVoxelFrameDataBase;
constexpr uint32_t kPositions = first_pass::kFirePositionsBase;
constexpr uint32_t kBurning = first_pass::kFireIsBurningBase;

// Turns a missing value into text as well, so one expected string can cover both a missing result
// and a value with its kind.
std::string text(const std::optional<Variant>& v) { return v ? variant_debug(*v) : "None"; }

// Only x varies, which lets the expected text show which elements were read and in what order.
Variant position(float x) { return Variant::vec_xyz({x, 0.0f, 0.0f}); }

// ---- Array readers ----

TEST(SmokeFireArrays, ReadersPutElementsBackTogether) {
  // Each case fills a new PropMap and compares the debug text of the reader's result, so the kind
  // of the list is checked together with its elements.
  struct Entry {
    uint32_t id;
    Variant value;
  };
  // The cases differ in how a gap is treated. With a count of 3 and elements 2 and 3 present, the
  // leading gap is skipped and two points remain; with elements 1 and 3 the read stops at 2 and
  // leaves one. Voxel bytes with a count keep their places instead, so a missing third byte of
  // five reads as 0. Voxel values are cut to the low byte: 300 is 256 + 44 and gives 44, and -1
  // gives 255.
  const struct {
    const char* name;
    std::vector<Entry> props;
    ArrayPropReader reader;
    std::string expected;
  } cases[] = {
      {"count 3, all present", {{kPositions, Variant::u32(3)}, {kPositions + 1, position(1)}, {kPositions + 2, position(2)}, {kPositions + 3, position(3)}},
       fire_positions_prop, "VecXYZList([[1.0, 0.0, 0.0], [2.0, 0.0, 0.0], [3.0, 0.0, 0.0]])"},
      {"leading gap skipped", {{kPositions, Variant::u32(3)}, {kPositions + 2, position(2)}, {kPositions + 3, position(3)}},
       fire_positions_prop, "VecXYZList([[2.0, 0.0, 0.0], [3.0, 0.0, 0.0]])"},
      {"a later gap ends the array", {{kPositions + 1, position(1)}, {kPositions + 3, position(3)}},
       fire_positions_prop, "VecXYZList([[1.0, 0.0, 0.0]])"},
      {"another kind is a gap", {{kPositions + 1, position(1)}, {kPositions + 2, Variant::u32(5)}, {kPositions + 3, position(3)}},
       fire_positions_prop, "VecXYZList([[1.0, 0.0, 0.0]])"},
      {"count 0", {{kPositions, Variant::u32(0)}, {kPositions + 1, position(1)}}, fire_positions_prop, "None"},
      {"nothing", {}, fire_positions_prop, "None"},
      {"a whole list at the base",
       {{kPositions, Variant::of<VariantKind::VecXYZList>(std::vector<Vec3>{{7.0f, 8.0f, 9.0f}})},
        {kPositions + 1, position(1)}},
       fire_positions_prop, "VecXYZList([[7.0, 8.0, 9.0]])"},
      {"parent positions by their own ids",
       {{first_pass::kFireParentPositionsBase + 1, position(4)}, {kPositions + 1, position(1)}},
       fire_parent_positions_prop, "VecXYZList([[4.0, 0.0, 0.0]])"},
      {"burning: U32 2 and false", {{kBurning + 1, Variant::u32(2)}, {kBurning + 2, Variant::boolean(false)}},
       fire_burning_prop, "BoolVec([true, false])"},
      {"burning: a base list", {{kBurning, Variant::of<VariantKind::BoolVec>(std::vector<uint8_t>{0, 1})}},
       fire_burning_prop, "BoolVec([false, true])"},
      {"voxels: count 5, element 2 missing",
       {{kVoxel, Variant::u32(5)}, {kVoxel + 1, Variant::u32(1)}, {kVoxel + 2, Variant::u32(2)},
        {kVoxel + 4, Variant::u32(4)}, {kVoxel + 5, Variant::u32(5)}},
       voxel_frame_data_prop, "U8Vec([1, 2, 0, 4, 5])"},
      {"voxels: low bytes of U32 300 and I32 -1", {{kVoxel, Variant::u32(2)}, {kVoxel + 1, Variant::u32(300)}, {kVoxel + 2, Variant::i32(-1)}},
       voxel_frame_data_prop, "U8Vec([44, 255])"},
      {"voxels: count 0 is an empty value", {{kVoxel, Variant::u32(0)}}, voxel_frame_data_prop, "U8Vec([])"},
      {"voxels without a count: gap rule", {{kVoxel + 2, Variant::u32(7)}, {kVoxel + 3, Variant::i32(8)}, {kVoxel + 5, Variant::u32(9)}},
       voxel_frame_data_prop, "U8Vec([7, 8])"},
      {"voxels: a base of another kind counts as none", {{kVoxel, Variant::i32(3)}, {kVoxel + 1, Variant::u32(6)}},
       voxel_frame_data_prop, "U8Vec([6])"},
      {"voxels: a whole list at the base",
       {{kVoxel, Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{3, 4})}, {kVoxel + 1, Variant::u32(9)}},
       voxel_frame_data_prop, "U8Vec([3, 4])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PropMap props;
    for (const Entry& e : c.props) props.insert(e.id, e.value);
    EXPECT_EQ(text(c.reader(&props)), c.expected);
  }
  // No entity at all gives the same answer as an entity without any fire props.
  EXPECT_EQ(text(fire_positions_prop(nullptr)), "None");
}

// Every element up to the count is present, so nothing but the limits can shorten the results: 200
// positions become 128 and 5000 voxel bytes become 4096.
TEST(SmokeFireArrays, CountsAreCappedAtTheLimits) {
  PropMap props;
  props.insert(kPositions, Variant::u32(200));
  for (uint32_t i = 0; i < 200; ++i) props.insert(kPositions + 1 + i, position(static_cast<float>(i)));
  props.insert(kVoxel, Variant::u32(5000));
  // Values above 255 lose their high bits when read as bytes, which does not matter here because
  // only the size is compared.
  for (uint32_t i = 0; i < 5000; ++i) props.insert(kVoxel + 1 + i, Variant::u32(i));
  EXPECT_EQ(fire_positions_prop(&props)->get<VariantKind::VecXYZList>().size(), kMaxFireElements);
  EXPECT_EQ(voxel_frame_data_prop(&props)->get<VariantKind::U8Vec>().size(), kMaxVoxelElements);
}

TEST(SmokeFireArrays, UtilityPropsBelongToTheirMode) {
  const PropInfo voxels{"m_VoxelFrameData", "m_VoxelFrameData", kVoxel, false, first_pass::PropCategory::Other};
  const PropInfo update{"m_nVoxelUpdate", "m_nVoxelUpdate", 1234, false, first_pass::PropCategory::Other};
  // Found through the key name, as the caller's name is not that of an array.
  const PropInfo burning{"m_bFireIsBurning", "burning", kBurning, false, first_pass::PropCategory::Other};
  // The reverse case: the key name matches no array, so the reader has to be found through the
  // caller's name.
  const PropInfo by_caller_name{"CInferno.x", "m_firePositions", kPositions, false, first_pass::PropCategory::Other};
  // A value is stored under this id below, so the None expected in both modes comes from the name
  // being refused and not from a missing prop.
  const PropInfo count{"m_fireCount", "m_fireCount", 1235, false, first_pass::PropCategory::Other};
  PropMap props;
  props.insert(kVoxel, Variant::u32(1));
  props.insert(kVoxel + 1, Variant::u32(9));
  props.insert(1234, Variant::i32(3));
  props.insert(1235, Variant::i32(2));
  props.insert(kBurning + 1, Variant::boolean(true));
  props.insert(kPositions + 1, position(1));
  // The reference binds to the PropInfo objects above, which outlive the table.
  const struct {
    const PropInfo& prop;
    UtilityMode mode;
    std::string expected;
  } cases[] = {
      {voxels, UtilityMode::Smoke, "U8Vec([9])"},
      {voxels, UtilityMode::Fire, "None"},
      {update, UtilityMode::Smoke, "I32(3)"},
      {update, UtilityMode::Fire, "None"},
      {burning, UtilityMode::Fire, "BoolVec([true])"},
      {burning, UtilityMode::Smoke, "None"},
      {by_caller_name, UtilityMode::Fire, "VecXYZList([[1.0, 0.0, 0.0]])"},
      {count, UtilityMode::Fire, "None"},  // not a fire-cell prop
      {count, UtilityMode::Smoke, "None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prop.prop_friendly_name + (c.mode == UtilityMode::Smoke ? " smoke" : " fire"));
    EXPECT_EQ(text(utility_effect_prop(&props, c.prop, c.mode)), c.expected);
  }
}

TEST(SmokeFireRows, SignatureEquality) {
  // A NaN is unequal even to itself, so a signature that holds one counts as changed at each
  // comparison.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto list = [](std::vector<Vec3> points) { return Variant::of<VariantKind::VecXYZList>(std::move(points)); };
  // The kind is part of equality, so U32 1 and I32 1 differ, while 0.0 and -0.0 are equal as in
  // ordinary float comparison. A shorter signature is never treated as a prefix of a longer one.
  const struct {
    const char* name;
    UtilitySignature a;
    UtilitySignature b;
    bool equal;
  } cases[] = {
      {"both missing", {std::nullopt}, {std::nullopt}, true},
      {"missing and present", {std::nullopt}, {Variant::u32(1)}, false},
      {"U32 1 and I32 1", {Variant::u32(1)}, {Variant::i32(1)}, false},
      {"same lists", {list({{1, 2, 3}})}, {list({{1, 2, 3}})}, true},
      {"lists differing in z", {list({{1, 2, 3}})}, {list({{1, 2, 4}})}, false},
      {"zero and minus zero", {Variant::f32(0.0f)}, {Variant::f32(-0.0f)}, true},
      {"NaN never equals", {Variant::f32(nan)}, {Variant::f32(nan)}, false},
      {"lengths differ", {Variant::i32(1)}, {Variant::i32(1), Variant::i32(2)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signatures_equal(c.a, c.b), c.equal);
  }
}

// ---- Rows over hand-made entities ----

// A cell of a column as text: numbers, quoted texts, lists; None when missing.
std::string element_text(uint8_t b) { return b == kBoolMissing ? "None" : (b != 0 ? "true" : "false"); }
// The element type picks the branch at compile time. Scalar floats get two decimals, so that
// coordinates compare as fixed text such as 522.00.
template <typename T>
std::string element_text(const std::optional<T>& v) {
  if (!v) return "None";
  if constexpr (std::is_same_v<T, std::string>) {
    return "\"" + *v + "\"";
  } else if constexpr (std::is_same_v<T, float>) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(*v));
    return buffer;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(*v);
  } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
    std::string out = "[";
    // Until the first element is added the text is just the opening bracket, so a size above 1
    // means that a comma is needed.
    for (uint8_t b : *v) out += (out.size() > 1 ? "," : "") + std::to_string(b);
    return out + "]";
  } else if constexpr (std::is_same_v<T, std::vector<Vec3>>) {
    std::string out = "[";
    for (const Vec3& p : *v) {
      // A float printed with %g takes at most 12 characters, so three of them with brackets,
      // blanks and a comma fit into 64. Trailing zeros are dropped: 10.0 prints as 10.
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%s(%g %g %g)", out.size() > 1 ? "," : "", static_cast<double>(p[0]),
                    static_cast<double>(p[1]), static_cast<double>(p[2]));
      out += buffer;
    }
    return out + "]";
  } else {
    return "?";
  }
}
// Catches elements that are neither bytes nor optionals, because the visit in cell_text must
// compile for every alternative of the storage. A question mark in a line means that the tests
// have no text for that kind.
template <typename T>
std::string element_text(const T&) {
  return "?";
}

// A column that has no storage yet gives None for whatever row is asked.
std::string cell_text(const LazyColumn& column, size_t row) {
  if (!column.column()) return "None";
  return std::visit(
      [&](const auto& elements) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(elements)>, StringDictionary>) {
          // String columns hold ids into a dictionary. The reserved missing id has to be tested
          // before the text is looked up.
          const uint32_t id = elements.rows()[row];
          return id == kMissingStringId ? "None" : "\"" + std::string(elements.text(id)) + "\"";
        } else {
          return element_text(elements[row]);
        }
      },
      column.column()->storage());
}

// The rows of the columns `ids` (missing columns: None), one line per row, cells in that
// order; every column must hold the same number of rows.
std::vector<std::string> row_lines(const PropColumns& columns, const std::vector<uint32_t>& ids) {
  std::vector<std::string> out;
  // Needed before begin() is dereferenced below; a parser that wrote no row may have no columns at
  // all.
  if (columns.empty()) return out;
  const uint64_t rows = columns.begin()->second.row_count();
  // The row number is all that ties the cells of one row together, so columns of unequal length
  // would mix cells of different entities. The check records a failure but does not stop the loop.
  for (const auto& [id, column] : columns) EXPECT_EQ(column.row_count(), rows) << "column " << id;
  for (size_t r = 0; r < rows; ++r) {
    std::string line;
    for (uint32_t id : ids) {
      const auto found = columns.find(id);
      // An id without a column prints as a dash, which tells it apart from a missing cell inside a
      // column, printed as None.
      line += (line.empty() ? "" : " ") + (found == columns.end() ? std::string("-") : cell_text(found->second, r));
    }
    out.push_back(line);
  }
  return out;
}

constexpr uint32_t kTick = first_pass::kTickPropId;
constexpr uint32_t kSteamid = first_pass::kSteamidPropId;
constexpr uint32_t kName = first_pass::kNamePropId;
// This is the order of the cells in the expected lines: type, SteamID, name, tick, entity, then x,
// y and z. Extra ids asked for by a test come after them.
const std::vector<uint32_t> kFixedCells = {kGrenadeTypePropId, kSteamid, kName, kTick, kGrenadeEntityPropId,
                                           kGrenadeXPropId, kGrenadeXPropId + 1, kGrenadeXPropId + 2};

// Each of these can become an extra cell. m_bDidSmokeEffect must be among them, since
// collect_smoke_rows returns at once when it is not wanted.
const std::vector<std::string> kUtilityProps = {
    "m_firePositions", "m_fireParentPositions", "m_bFireIsBurning", "m_fireCount", "m_nFireEffectTickBegin",
    "m_nFireLifetime", "m_VoxelFrameData", "m_nVoxelFrameDataSize", "m_nVoxelUpdate", "m_vSmokeDetonationPos",
    "m_bDidSmokeEffect", "m_nSmokeEffectTickBegin", "m_nBounces"};

// A parser of the utility match (all projectile, fire and smoke props wanted) whose entities
// and players the tests place themselves.
class UtilityWorld : public ::testing::Test {
 protected:
  static const kestrix::testing::PreparedParse& prepared() {
    // A local static is built at first use and then shared, so the match is prepared once for all
    // tests of the fixture.
    static const kestrix::testing::PreparedParse p(vantora::testing::utility_match(), [](ParseSettings& s) {
      s.wanted_events.clear();
      s.wanted_other_props = kUtilityProps;
      s.parse_projectiles = true;
      s.grenades = true;
      s.parse_infernos = true;
    });
    return p;
  }

  // gtest makes a new fixture object for each test, so placed entities, rows and signatures do not
  // carry over from one test to the next.
  SecondPassParser p = prepared().parser();

  void SetUp() override {
    // Emptied so that the four pawns below are the only throwers. Pawn 104 has no SteamID and
    // still gets projectile rows, with SteamID 0; pawn 105 has no name and gets none.
    p.player_table.clear();
    player(100, 76561198000000001ull, "Aurora");
    player(101, 76561198000000002ull, "Birch");
    player(104, std::nullopt, "BOT Eddie");
    player(105, 76561198000000006ull, std::nullopt);
  }

  void player(uint32_t pawn, std::optional<uint64_t> steamid, std::optional<std::string> name) {
    p.player_table[pawn] = PlayerRecord{steamid, std::move(name), pawn, std::nullopt, std::nullopt};
  }
  // The dereference does not check, so the slot must have been resolved for this match.
  uint32_t special(size_t slot) const { return *p.special_ids()[slot]; }
  uint32_t prop_id(std::string_view name) const {
    for (const PropInfo& prop : p.prop_controller->prop_infos())
      if (prop.prop_name == name) return prop.prop_id;
    // Records the failure without ending the test; the 0 only lets the caller go on. The lookup
    // goes by the key name and not by the caller's name.
    ADD_FAILURE() << "no prop " << name;
    return 0;
  }
  // The position in the class list is the class id, the same index collect_smoke_rows uses to get
  // back to the name.
  uint32_t class_id(std::string_view name) const {
    for (uint32_t i = 0; i < p.server_classes->size(); ++i)
      if ((*p.server_classes)[i].name == name) return i;
    ADD_FAILURE() << "no class " << name;
    return 0;
  }
  // A live entity of the class at the index, in the sets its class name puts it in.
  EntityRecord& place(uint32_t index, std::string_view class_name) {
    EntityRecord r;
    r.entity_index = index;
    r.class_id = class_id(class_name);
    r.kind = entity_kind_of_class(class_name);
    EXPECT_TRUE(place_entity(p.entity_table, static_cast<int32_t>(index), std::move(r)).has_value());
    // The change row collectors walk these sets and not the table, so an entity missing from its
    // set would get no row. The kind is read from the table because the record was moved into it.
    if (p.entity_table[index].kind == EntityKind::Projectile) p.projectile_entities.insert(static_cast<int32_t>(index));
    if (p.entity_table[index].kind == EntityKind::Inferno) p.inferno_entities.insert(static_cast<int32_t>(index));
    // The reference points into the table, and placing another entity may move the records. Finish
    // with one entity, or fetch it again, before using it after a further placement.
    return p.entity_table[index];
  }
  // Erases from both sets without looking at the kind, as erasing an absent id does nothing. The
  // signatures are left alone, so the next collection has to prune them itself.
  void remove(uint32_t index) {
    delete_entity(p.entity_table, static_cast<int32_t>(index));
    p.projectile_entities.erase(static_cast<int32_t>(index));
    p.inferno_entities.erase(static_cast<int32_t>(index));
  }
  EntityRecord& thrown(uint32_t index, std::string_view class_name, uint32_t owner_pawn) {
    EntityRecord& e = place(index, class_name);
    // The owner is a handle with the pawn index in the low 14 bits and the serial above them. A
    // reader must mask the serial off to arrive at, say, pawn 101 in the player table.
    e.props.insert(special(SpecialProp::kOwnerId), Variant::u32((U::kPawnSerial << 14) | owner_pawn));
    return e;
  }
  // Every axis in cell 33 (world 512) plus the offset.
  void at(EntityRecord& e, float offset) {
    // The three axes get different values so that swapped axes would show: an offset of 10 gives
    // 522, 523 and 524. The loop relies on the x, y and z slots following one another.
    for (size_t axis = 0; axis < 3; ++axis) {
      e.props.insert(special(SpecialProp::kGrenadeCellX + axis), Variant::u32(33));
      e.props.insert(special(SpecialProp::kGrenadeVecX + axis), Variant::f32(offset + static_cast<float>(axis)));
    }
  }
  // Prints all rows written since the columns were last cleared, not just those of the latest
  // tick.
  std::vector<std::string> rows(std::vector<uint32_t> extra = {}) const {
    std::vector<uint32_t> ids = kFixedCells;
    ids.insert(ids.end(), extra.begin(), extra.end());
    return row_lines(p.prop_columns, ids);
  }
};

TEST_F(UtilityWorld, ProjectileRowsNeedAKnownNamedThrower) {
  p.frame_tick = 7;
  EntityRecord& he = thrown(401, "CHEGrenadeProjectile", 101);
  at(he, 10.0f);
  he.props.insert(prop_id("m_nBounces"), Variant::i32(2));
  at(thrown(402, "CFlashbangProjectile", kNoEntity), 0.0f);  // no owner
  at(thrown(403, "CDecoyProjectile", 104), 1.5f);           // a bot without steamid
  at(thrown(404, "CHEGrenadeProjectile", 105), 0.0f);       // a thrower without a name
  at(thrown(405, "CHEGrenade", 101), 3.0f);                 // held: no position
  thrown(406, "CMolotovProjectile", 100);                   // no cell props
  at(thrown(407, "CSmokeGrenadeProjectile", 109), 0.0f);    // no such player
  // Rows come in the order of entity ids. Entity 403 is at 512 plus 1.5 on x and one more on each
  // next axis, and 406 shows that a missing position alone does not drop a row.
  const std::vector<std::string> all = {
      "\"CHEGrenadeProjectile\" 76561198000000002 \"Birch\" 7 401 522.00 523.00 524.00 2",
      "\"CDecoyProjectile\" 0 \"BOT Eddie\" 7 403 513.50 514.50 515.50 None",
      "\"CHEGrenade\" 76561198000000002 \"Birch\" 7 405 None None None None",
      "\"CMolotovProjectile\" 76561198000000001 \"Aurora\" 7 406 None None None None",
  };
  p.smoke_voxels_wanted = true;
  collect_projectile_rows(p);
  EXPECT_EQ(rows({prop_id("m_nBounces")}), all);

  // Rows are appended to what the columns already hold, so without this the second comparison
  // would also see the first four rows.
  p.prop_columns.clear();
  p.smoke_voxels_wanted = false;
  collect_projectile_rows(p);
  // The held grenade, entity 405, has a row only while smoke_voxels_wanted is set; all[2] is
  // therefore left out here.
  EXPECT_EQ(rows({prop_id("m_nBounces")}), (std::vector<std::string>{all[0], all[1], all[3]}));
}

TEST_F(UtilityWorld, InfernoRowsHaveNoThrowerAndReadTheFireArrays) {
  p.frame_tick = 9;
  EntityRecord& fire = place(500, "CInferno");
  at(fire, 2.0f);
  // No count is stored at the base, so the reader goes by gaps: it takes the first element and
  // stops at the missing second.
  fire.props.insert(kPositions + 1, position(1));
  fire.props.insert(kBurning + 1, Variant::boolean(true));
  fire.props.insert(prop_id("m_fireCount"), Variant::i32(1));
  fire.props.insert(kVoxel, Variant::u32(3));  // read as stored: fires have no voxel array
  // A fire without any props still gets a row, with each cell after the entity id missing.
  place(501, "CInferno");
  collect_inferno_rows(p);
  // The last cell shows the plain stored 3. In the change rows it would be missing, because
  // utility_effect_prop refuses the voxel prop in Fire mode.
  EXPECT_EQ(rows({kPositions, kBurning, prop_id("m_fireCount"), kVoxel}),
            (std::vector<std::string>{
                "\"CInferno\" None None 9 500 514.00 515.00 516.00 [(1 0 0)] [1] 1 3",
                "\"CInferno\" None None 9 501 None None None None None None None",
            }));
}

// Walks one smoke and one fire through a series of ticks and compares all rows at the end, so a
// row too many at any step shifts the lines after it.
TEST_F(UtilityWorld, ChangeRowsFollowTheSmokeCountersAndTheFireCells) {
  EntityRecord* smoke = &thrown(400, "CSmokeGrenadeProjectile", 104);
  at(*smoke, 0.0f);
  // The flag is present but false, so the smoke has no row at tick 10.
  smoke->props.insert(prop_id("m_bDidSmokeEffect"), Variant::boolean(false));
  EntityRecord& flash = thrown(401, "CFlashbangProjectile", 100);
  flash.props.insert(prop_id("m_bDidSmokeEffect"), Variant::boolean(true));  // never a smoke row
  EntityRecord& fire = place(500, "CInferno");
  fire.props.insert(kBurning + 1, Variant::boolean(true));

  const uint32_t update = prop_id("m_nVoxelUpdate");
  const uint32_t begin = prop_id("m_nSmokeEffectTickBegin");
  std::vector<std::string> expected;
  // Each step sets the tick, collects once and adds the lines that tick should give. An empty list
  // states that the tick writes nothing for either effect.
  auto step = [&](int32_t tick, std::vector<std::string> rows_of_tick) {
    p.frame_tick = tick;
    collect_utility_effects(p);
    for (std::string& r : rows_of_tick) expected.push_back(std::move(r));
  };
  step(10, {"\"CInferno\" None None 10 500 None None None [1] None"});
  // Fetched again because placing entities 401 and 500 may have moved the records since the
  // pointer was taken.
  smoke = &p.entity_table[400];
  smoke->props.insert(prop_id("m_bDidSmokeEffect"), Variant::boolean(true));
  // The count says two bytes but only the first is stored, so the cell reads [5,0].
  smoke->props.insert(kVoxel, Variant::u32(2));
  smoke->props.insert(kVoxel + 1, Variant::u32(5));
  step(11, {"\"CSmokeGrenadeProjectile\" 0 \"BOT Eddie\" 11 400 512.00 513.00 514.00 None [5,0]"});
  step(12, {});  // both counters missing, as at tick 11
  // Going from missing to a value is a change of the signature, so a row follows.
  smoke->props.insert(update, Variant::i32(1));
  step(13, {"\"CSmokeGrenadeProjectile\" 0 \"BOT Eddie\" 13 400 512.00 513.00 514.00 None [5,0]"});
  smoke->props.insert(prop_id("m_nBounces"), Variant::i32(4));  // no counter: no row
  // 63 >> 6 is 0, the same block as tick 10, so the fire is silent too; one tick later the shift
  // gives 1.
  step(63, {});
  step(64, {"\"CInferno\" None None 64 500 None None None [1] None"});  // a new block of 64 ticks
  // A changed cell gives a row at once, although tick 65 is in the same block as tick 64.
  p.entity_table[500].props.insert(kBurning + 1, Variant::boolean(false));
  step(65, {"\"CInferno\" None None 65 500 None None None [0] None"});
  // The second counter is enough on its own; m_nVoxelUpdate keeps its value of 1.
  smoke->props.insert(begin, Variant::i32(13));
  step(66, {"\"CSmokeGrenadeProjectile\" 0 \"BOT Eddie\" 66 400 512.00 513.00 514.00 None [5,0]"});
  // The smoke's index is taken by a new smoke with the same counters before the next tick:
  // it keeps the old signature and gets no row.
  remove(400);
  // Index 400 is back in the live set before the next collection, so pruning finds nothing to
  // drop.
  EntityRecord& reused = thrown(400, "CSmokeGrenadeProjectile", 100);
  reused.props.insert(prop_id("m_bDidSmokeEffect"), Variant::u32(1));
  reused.props.insert(update, Variant::i32(1));
  reused.props.insert(begin, Variant::i32(13));
  step(67, {});
  // Gone at one collected tick, back at the next: a row again.
  remove(400);
  step(68, {});
  // The collection at tick 68 saw no live entity 400 and dropped the signature. The row at tick 69
  // depends on that, since the counters are the same as before.
  EXPECT_FALSE(p.smoke_signatures.contains(400));
  EntityRecord& again = thrown(400, "CSmokeGrenadeProjectile", 100);
  again.props.insert(prop_id("m_bDidSmokeEffect"), Variant::i32(1));
  again.props.insert(update, Variant::i32(1));
  again.props.insert(begin, Variant::i32(13));
  // The position and voxel cells are missing because this smoke was given neither cells nor voxel
  // bytes.
  step(69, {"\"CSmokeGrenadeProjectile\" 76561198000000001 \"Aurora\" 69 400 None None None None None"});
  // 128 >> 6 is 2, a new block for the fire, while the smoke has no such block and stays silent.
  step(128, {"\"CInferno\" None None 128 500 None None None [0] None"});
  EXPECT_EQ(rows({kBurning, kVoxel}), expected);
}

TEST_F(UtilityWorld, SmokeIsActiveOnlyForTrueOrOne) {
  // U32 2 and F32 1 are the two ways to fail with a value present: an integer other than 1, and a
  // kind that the switch does not accept.
  const struct {
    const char* name;
    std::optional<Variant> did_smoke;
    bool row;
  } cases[] = {
      {"true", Variant::boolean(true), true},  {"U32 1", Variant::u32(1), true},
      {"I32 1", Variant::i32(1), true},        {"false", Variant::boolean(false), false},
      {"U32 2", Variant::u32(2), false},       {"F32 1", Variant::f32(1.0f), false},
      {"missing", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.prop_columns.clear();
    // The counters are missing in all cases, so a signature left by an earlier case would equal
    // the new one and hold back the row.
    p.smoke_signatures.clear();
    EntityRecord& smoke = thrown(400, "CSmokeGrenadeProjectile", 100);
    if (c.did_smoke) smoke.props.insert(prop_id("m_bDidSmokeEffect"), *c.did_smoke);
    collect_utility_effects(p);
    // When nothing is written the columns stay empty, and row_lines turns that into an empty list.
    EXPECT_EQ(rows().size(), c.row ? 1u : 0u);
  }
}

// ---- The whole second pass over the utility match ----

const std::vector<uint8_t>& utility_demo() {
  // Built once for all parses. A failed build is recorded and leaves an empty byte vector, so the
  // missing result is never read.
  static const std::vector<uint8_t> demo = [] {
    auto built = vantora::testing::build_demo(vantora::testing::utility_match());
    EXPECT_TRUE(built.has_value());
    return built.has_value() ? built->bytes : std::vector<uint8_t>{};
  }();
  return demo;
}

ParseSettings utility_settings(std::vector<std::string> props, bool projectiles, bool infernos) {
  ParseSettings s;
  s.lookup_table = &field_path_lookup_table();
  s.parse_entities = true;
  s.wanted_other_props = std::move(props);
  s.parse_projectiles = projectiles;
  s.parse_infernos = infernos;
  if (projectiles) s.grenades = true;
  return s;
}

std::vector<std::string> parsed_rows(const ParseSettings& settings, std::vector<uint32_t> extra = {}) {
  auto out = run_parse(settings, utility_demo());
  EXPECT_TRUE(out.has_value()) << (out.has_value() ? "" : out.error().display());
  // The EXPECT above does not stop the function, so this return keeps a failed parse from being
  // read as a result.
  if (!out.has_value()) return {};
  std::vector<uint32_t> ids = kFixedCells;
  ids.insert(ids.end(), extra.begin(), extra.end());
  return row_lines(out->prop_columns, ids);
}

TEST(UtilityMatch, GrenadeRowsTickByTick) {
  const std::vector<std::string> expected = {
      "\"CHEGrenadeProjectile\" 76561198000000002 \"Birch\" 10 401 100.00 600.00 50.00",
      "\"CFlashbangProjectile\" 76561198000000006 \"Fjord\" 10 402 -400.00 40.00 8.00",
      "\"CFlashbangProjectile\" 76561198000000007 \"Garnet\" 10 403 -410.00 44.00 9.00",
      "\"CHEGrenade\" 76561198000000004 \"Dune\" 10 406 None None None",
      "\"CHEGrenadeProjectile\" 76561198000000002 \"Birch\" 11 401 110.00 610.00 60.00",
      "\"CFlashbangProjectile\" 76561198000000006 \"Fjord\" 11 402 -390.00 42.00 10.00",
      "\"CFlashbangProjectile\" 76561198000000007 \"Garnet\" 11 403 -410.00 44.00 9.00",
      "\"CHEGrenade\" 76561198000000004 \"Dune\" 11 406 None None None",
      "\"CHEGrenadeProjectile\" 76561198000000002 \"Birch\" 12 401 120.00 620.00 40.00",
      "\"CHEGrenade\" 76561198000000004 \"Dune\" 12 406 None None None",
  };
  ParseSettings settings = utility_settings({}, true, false);
  std::vector<std::string> rows = parsed_rows(settings);
  // An ASSERT, because the iterator range below would run past the end if there were fewer rows.
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(expected.size())), expected);
  // The decoy's thrower is a bot (SteamID 0: no player record) and the orphan has no owner:
  // neither has rows. Then the smoke at each of its five ticks and the molotov at its two.
  EXPECT_EQ(rows.size(), expected.size() + 5 + 2);

  // The throw is at tick 10, so this asks for tick 11 alone: the half-open range from 4 to 8 of
  // the expected lines.
  settings.wanted_ticks = {U::kThrowTick + 1};
  const std::vector<std::string> one_tick = parsed_rows(settings);
  EXPECT_EQ(one_tick, (std::vector<std::string>(expected.begin() + 4, expected.begin() + 8)));

  // Cleared so that the wanted event is the only reason left for the empty result.
  settings.wanted_ticks.clear();
  settings.wanted_events = {"player_death"};  // an event parse collects no rows
  EXPECT_TRUE(parsed_rows(settings).empty());
}

// These rows follow from the entity state at each tick and need no memory of earlier rows, so
// cutting the stream into segments must not change them.
TEST(UtilityMatch, SingleAndParallelSegmentsAgreeOnProjectileAndFireRows) {
  for (const bool fires : {false, true}) {
    // Each round asks for just one of the two kinds, since wanting both selects the change rows
    // instead.
    ParseSettings settings = utility_settings({"m_nBounces", "m_firePositions", "m_fireCount"}, !fires, fires);
    settings.second_pass_mode = SecondPassMode::Single;
    const auto single = parsed_rows(settings);
    settings.second_pass_mode = SecondPassMode::Parallel;
    EXPECT_EQ(parsed_rows(settings), single);
    // Two empty results would agree as well, so this makes sure that something was compared.
    EXPECT_FALSE(single.empty());
  }
}

TEST(UtilityMatch, ChangeRowsOfTheSmokeAndTheFire) {
  // Wanting both projectiles and fires is what selects the change rows.
  ParseSettings settings = utility_settings(kUtilityProps, true, true);
  const std::vector<uint32_t> extra = {kVoxel, kPositions, kBurning};
  const std::string smoke = "\"CSmokeGrenadeProjectile\" 76561198000000001 \"Aurora\" ";
  // The smoke has projectile rows at five ticks but only two lines here, one for each change. The
  // fire gains a third flame at tick 33, enters a new block at 64 and loses its first flame at 70,
  // which is still in the block of 64.
  const std::vector<std::string> single = {
      smoke + "22 400 -505.00 522.00 4.00 [1,2,3,4] None None",
      smoke + "24 400 -505.00 522.00 4.00 [9,8,7,6,5,255] None None",
      "\"CInferno\" None None 32 500 10.00 20.00 30.00 None [(10 20 30),(12 22 30)] [1,1]",
      "\"CInferno\" None None 33 500 10.00 20.00 30.00 None [(10 20 30),(12 22 30),(14 24 30)] [1,1,1]",
      "\"CInferno\" None None 64 500 10.00 20.00 30.00 None [(10 20 30),(12 22 30),(14 24 30)] [1,1,1]",
      "\"CInferno\" None None 70 500 10.00 20.00 30.00 None [(10 20 30),(12 22 30),(14 24 30)] [0,1,1]",
  };
  settings.second_pass_mode = SecondPassMode::Single;
  EXPECT_EQ(parsed_rows(settings, extra), single);
  // A segment starts with no signatures: after the full packet the fire gets a row again.
  settings.second_pass_mode = SecondPassMode::Parallel;
  std::vector<std::string> parallel = single;
  // 101 >> 6 is 1, the block of ticks 64 and 70, and the cells are unchanged, so only the new
  // segment's lack of a signature explains this row.
  parallel.push_back("\"CInferno\" None None 101 500 10.00 20.00 30.00 None [(10 20 30),(12 22 30),(14 24 30)] [0,1,1]");
  EXPECT_EQ(parsed_rows(settings, extra), parallel);

  // Without m_bDidSmokeEffect among the wanted props no smoke gets a row.
  std::vector<std::string> no_flag = kUtilityProps;
  std::erase(no_flag, "m_bDidSmokeEffect");
  ParseSettings fires_only = utility_settings(no_flag, true, true);
  // In Single mode the extra row of a second segment does not occur, so the four rows expected are
  // the four fire lines of the list above.
  fires_only.second_pass_mode = SecondPassMode::Single;
  const auto rows = parsed_rows(fires_only);
  ASSERT_EQ(rows.size(), 4u);
  // rfind with position 0 can match only at the start of the text, so this tests a prefix.
  for (const std::string& r : rows) EXPECT_EQ(r.rfind("\"CInferno\"", 0), 0u) << r;
}

}  // namespace
}  // namespace kestrix::second_pass
