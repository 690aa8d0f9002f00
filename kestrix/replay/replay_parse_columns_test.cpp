// The parse output's columns through the replay writer: descriptor order and requested names,
// columns without data left out, every writable column kind read in place (missing booleans,
// dictionary ids past the texts, string lists), the tick column found by its id, and the
// refusal of a kind that cannot be written.
#include "kestrix/replay/replay_parse_columns.h"

#include <gtest/gtest.h>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/testing/round_text.h"
#include "kestrix/replay/testing/scratch_dir.h"

namespace kestrix::replay {
namespace {

using second_pass::ColumnKind;
using second_pass::ColumnValues;
using second_pass::LazyColumn;
using testing::round_text;
using testing::ScratchDir;
using V = std::vector<std::string>;

// nullopt converts to an empty optional of any value type, so one constant serves the integer,
// float and string columns.
constexpr auto N = std::nullopt;

// Values is moved straight into the column's storage, so it must match what kind K stores: bytes
// for Bool, vectors of strings for StringVec, optionals for the number kinds and String. A bare
// braced list cannot be deduced, which is why callers spell out the vector type.
template <ColumnKind K, typename Values>
LazyColumn column_of(Values values) {
  LazyColumn lazy;
  lazy.column_of_kind(K).template get<K>() = std::move(values);
  return lazy;
}

// Four parse rows at ticks 1, 2, (missing), 2.
struct Output {
  ParseOutput parse;

  Output() {
    auto& infos = parse.prop_controller.mutable_prop_infos();
    // Files the descriptor and the column under the same id. The order of these calls is the
    // column order the tests expect.
    auto add = [&](std::string key, std::string requested, uint32_t id, LazyColumn column) {
      infos.push_back({std::move(key), std::move(requested), id, true, first_pass::PropCategory::Custom});
      parse.prop_columns.emplace(id, std::move(column));
    };
    // The third value of a column belongs to the row without a tick, so 4294967295 is never
    // written. Round 4 gets 100, and round 3 gets the missing value and 1.
    add("m_iHealth", "health", 7, column_of<ColumnKind::U32>(std::vector<std::optional<uint32_t>>{100, N, 4294967295u, 1}));
    add("tick", "tick", first_pass::kTickPropId,
        column_of<ColumnKind::I32>(std::vector<std::optional<int32_t>>{1, 2, N, 2}));
    add("m_bAlive", "is_alive", 8,
        column_of<ColumnKind::Bool>(std::vector<uint8_t>{second_pass::kBoolTrue, second_pass::kBoolMissing,
                                                         second_pass::kBoolFalse, second_pass::kBoolFalse}));
    add("never", "never_seen", 9, LazyColumn());  // counted rows, no data
    // A descriptor with no entry in prop_columns at all, while the one before it has an entry
    // without a column. Both must end up as null sources and be left out.
    infos.push_back({"unknown", "not_collected", 10, true, first_pass::PropCategory::Custom});
    // The first id is above the largest signed 64-bit value, so it would read back as negative if
    // it lost its unsignedness on the way.
    add("steamid", "steamid", first_pass::kSteamidPropId,
        column_of<ColumnKind::U64>(std::vector<std::optional<uint64_t>>{(uint64_t{1} << 63) + 5, 2, 3, N}));
    add("m_flX", "X", 11, column_of<ColumnKind::F32>(std::vector<std::optional<float>>{1.5f, N, -2.0f, 0.25f}));
    add("m_iTeamNum", "team_num", 12, column_of<ColumnKind::I32>(std::vector<std::optional<int32_t>>{2, 3, N, -1}));
    // The last name is one two-byte UTF-8 character, which has to come back as é.
    add("name", "name", first_pass::kNamePropId,
        column_of<ColumnKind::String>(std::vector<std::optional<std::string>>{"Nova", N, "", "\xC3\xA9"}));
    LazyColumn weapon;
    auto& dict = weapon.column_of_kind(ColumnKind::SharedString).get<ColumnKind::SharedString>();
    dict.intern("weapon_ak47");
    // The rows are set directly because interning would not produce an id without a text. With one
    // text interned, only id 0 can be resolved.
    dict.rows() = {0, second_pass::kMissingStringId, 0, 5};  // 5: past the texts
    add("m_hActiveWeapon", "active_weapon", 13, std::move(weapon));
    // The fourth row is absent and must read as an empty list, just like the second, which is
    // present but empty. The quote inside a"b checks the escaping in the list's JSON text.
    add("inventory", "inventory", 14,
        column_of<ColumnKind::StringVec>(std::vector<V>{{"knife", "a\"b"}, {}, {"x"}}));  // 3 rows of 4
  }
};

TEST(ReplayParseColumns, ListsDescriptorsWithDataUnderTheirRequestedNames) {
  Output out;
  const ReplayParseColumns columns = replay_columns_of(out.parse);
  ASSERT_NE(columns.tick, nullptr);
  EXPECT_EQ(columns.tick->kind(), ReplayColumnKind::I32);
  V names;
  for (const ReplayOutputColumn& c : columns.columns) names.push_back(c.name);
  EXPECT_EQ(names, (V{"health", "tick", "is_alive", "steamid", "X", "team_num", "name", "active_weapon", "inventory"}));
  // The same pointer, not merely an equal column: the tick entry reuses the source already made
  // for tick.
  EXPECT_EQ(columns.columns[1].column, columns.tick);
}

TEST(ReplayParseColumns, EveryWritableKindReadsBackAsCollected) {
  ScratchDir dir;
  Output out;
  const ReplayParseColumns columns = replay_columns_of(out.parse);
  // The two arrays are read in pairs: tick 1 belongs to round 4 and tick 2 to round 3. Row groups
  // come in ascending round order, so round 3 is group 0 although it is given second.
  const int32_t ticks[] = {1, 2};
  const int32_t rounds[] = {4, 3};
  ReplayResult<ReplayWriteResult> written =
      write_replay_parquet(dir.file("r.parquet"), columns.tick, columns.columns, ticks, rounds);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // Four rows go in, but the one without a tick belongs to no round, which leaves three in the
  // file.
  EXPECT_EQ(written->rows, 4u);
  EXPECT_EQ(written->parquet_rows, 3);

  ReplayResult<ReplayRound> round3 = read_replay_round(dir.file("r.parquet"), 0);
  ASSERT_TRUE(round3.has_value()) << round3.error().message;
  // Holds the second and fourth parse rows, both at tick 2. For active_weapon the first None comes
  // from the missing id and the second from id 5, which is past the only text.
  EXPECT_EQ(round_text(*round3), (V{
                                     "round_number: 3, 3",
                                     "health: None, 1",
                                     "tick: 2, 2",
                                     "is_alive: None, False",
                                     "steamid: 2, None",
                                     "X: None, 0.25",
                                     "team_num: 3, -1",
                                     "name: None, 'é'",
                                     "active_weapon: None, None",
                                     "inventory: '[]', '[]'",
                                 }));
  // Only the first parse row has tick 1.
  ReplayResult<ReplayRound> round4 = read_replay_round(dir.file("r.parquet"), 1);
  ASSERT_TRUE(round4.has_value()) << round4.error().message;
  EXPECT_EQ(round_text(*round4), (V{
                                     "round_number: 4",
                                     "health: 100",
                                     "tick: 1",
                                     "is_alive: True",
                                     "steamid: 9223372036854775813",
                                     "X: 1.5",
                                     "team_num: 2",
                                     "name: 'Nova'",
                                     "active_weapon: 'weapon_ak47'",
                                     "inventory: '[\"knife\",\"a\\\"b\"]'",
                                 }));
}

TEST(ReplayParseColumns, MissingTickColumnAndUnwritableKinds) {
  ScratchDir dir;
  const int32_t ticks[] = {1};
  const int32_t rounds[] = {1};
  {
    Output out;
    // The tick descriptor stays while its data goes, so the lookup by id finds nothing and tick is
    // null.
    out.parse.prop_columns.erase(first_pass::kTickPropId);
    const ReplayParseColumns columns = replay_columns_of(out.parse);
    EXPECT_EQ(columns.tick, nullptr);
    ReplayResult<ReplayWriteResult> r = write_replay_parquet(dir.file("a.parquet"), columns.tick, columns.columns, ticks, rounds);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "replay parse did not return an int32 tick column");
  }
  {
    Output out;
    // Here the tick column exists and its pointer is set, but its kind is wrong. The writer gives
    // the same message as for a null one.
    out.parse.prop_columns[first_pass::kTickPropId] =
        column_of<ColumnKind::U32>(std::vector<std::optional<uint32_t>>{1, 2, N, 2});
    const ReplayParseColumns columns = replay_columns_of(out.parse);
    ReplayResult<ReplayWriteResult> r = write_replay_parquet(dir.file("b.parquet"), columns.tick, columns.columns, ticks, rounds);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "replay parse did not return an int32 tick column");
  }
  {
    Output out;
    // Replaces the health column with a kind that maps to Other. The tick column is still good, so
    // the write gets as far as refusing this one.
    out.parse.prop_columns[7] = column_of<ColumnKind::U64Vec>(std::vector<std::vector<uint64_t>>{{1, 2}, {}, {}, {}});
    const ReplayParseColumns columns = replay_columns_of(out.parse);
    ReplayResult<ReplayWriteResult> r = write_replay_parquet(dir.file("c.parquet"), columns.tick, columns.columns, ticks, rounds);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "unsupported replay parquet column type: " + out.parse.prop_columns[7].column()->debug_text());
    EXPECT_TRUE(r.error().message.starts_with("unsupported replay parquet column type: U64Vec("));
    // All three cases share this directory, so this also shows that neither of the earlier
    // refusals left a file behind.
    EXPECT_TRUE(dir.entries().empty());
  }
}

}  // namespace
}  // namespace kestrix::replay
