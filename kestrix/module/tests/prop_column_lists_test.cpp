// Prop columns as a dict: in the tick table's form every column kind with its present and
// missing rows, the key order of scalar and compound columns, columns without data and the
// JSON detours; then the groups of the kinds and the key orders of the utility tables.
#include "kestrix/module/prop_column_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kestrix/module/py_ref.h"
#include "kestrix/module/tests/embedded_interpreter.h"

namespace kestrix::module {
namespace {

using first_pass::PropInfo;
using second_pass::ColumnKind;
using second_pass::ColumnValues;
using second_pass::PropColumns;
using second_pass::SharedList;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds the shared immutable list that record columns store per row, which lets several rows
// point at one list.
template <typename T>
SharedList<T> shared(std::vector<T> records) {
  return std::make_shared<const std::vector<T>>(std::move(records));
}

// Makes a column of kind K and replaces its storage in one move. Rows must be the storage type of
// that kind: optionals for scalars, plain vectors for string and integer lists.
template <ColumnKind K, typename Rows>
ColumnValues column(Rows rows) {
  ColumnValues values(K);
  values.get<K>() = std::move(rows);
  return values;
}

// Columns named after their prop; ids from 1 in list order.
struct Table {
  std::vector<PropInfo> infos;
  PropColumns columns;

  // Uses one string as both names of the prop and the same id in infos and columns, since that id
  // links a prop to its column. The id is the size plus one, so tests that push to infos directly
  // pick ids such as 99 to stay clear of it. Returns the table so that calls can be chained.
  Table& add(const std::string& name, ColumnValues values) {
    const auto id = static_cast<uint32_t>(infos.size() + 1);
    infos.push_back({name, name, id, true, first_pass::PropCategory::Custom});
    columns[id].column() = std::move(values);
    return *this;
  }
  // A failed conversion yields the exception's text instead of a repr, so tests compare successes
  // and failures the same way. Taking the text also clears the exception.
  std::string dict_repr() const {
    PyRef dict(prop_columns_dict(infos, columns, kTickTableForm));
    if (!dict) return take_error_text();
    return repr(dict.get());
  }
};

TEST(TickColumns, EveryKindWithPresentAndMissingRows) {
  second_pass::StringDictionary names;
  // A braced list is evaluated from left to right, so "ann" is interned first and gets id 0 and
  // "bo" gets 1. The last row reuses id 0 and must read 'ann' again.
  names.rows() = {names.intern("ann"), second_pass::kMissingStringId, names.intern("bo"), 0};
  const second_pass::Sticker sticker{3, "Crown", 0.5f, 76, 0.25f, -1.0f, 1.5f, 2.0f};
  // The two records complement each other: the first lacks only player_tick_count, and the second
  // has nothing but player_tick_count. Together each key is seen both set and None.
  second_pass::InputHistory with_angles;
  with_angles.view_angles = second_pass::Vec3{1.0f, 2.0f, 3.0f};
  with_angles.render_tick_count = 5;
  with_angles.render_tick_fraction = 0.5f;
  with_angles.player_tick_fraction = 0.25f;
  second_pass::InputHistory without_angles;
  without_angles.player_tick_count = -7;
  // 2^63 + 1 fits neither a signed 64-bit integer nor a double exactly, so the button shows
  // whether the JSON detour keeps all digits. NaN and infinity sit in two other fields and must
  // both become None.
  const second_pass::UserCmdSubtickMove move{kNaN, (1ull << 63) + 1, true, 0.5f, -0.25f, kInf, 1.0f};

  // make builds the column only when its case runs; the lambdas capturing by reference use the
  // locals above, which outlive the loop.
  struct Case {
    const char* name;
    std::function<ColumnValues()> make;
    const char* expected;  // the column's list as a Python expression
  };
  // The storage decides how a missing row looks. Bool rows are bytes in which 1 is true, 0 false
  // and 2 missing. String and integer lists have no missing mark, so an empty list reads as [].
  // Kinds stored as optionals give None.
  const std::vector<Case> cases = {
      {"u32", [] { return column<ColumnKind::U32>(std::vector<std::optional<uint32_t>>{4294967295u, std::nullopt}); },
       "[4294967295, None]"},
      {"bool", [] { return column<ColumnKind::Bool>(std::vector<uint8_t>{1, 2, 0}); }, "[True, None, False]"},
      {"u64",
       [] { return column<ColumnKind::U64>(std::vector<std::optional<uint64_t>>{18446744073709551615ull, std::nullopt}); },
       "[18446744073709551615, None]"},
      {"f32 widened, infinity kept",
       [] { return column<ColumnKind::F32>(std::vector<std::optional<float>>{0.1f, std::nullopt, -kInf}); },
       "[0.10000000149011612, None, float('-inf')]"},
      {"i32", [] { return column<ColumnKind::I32>(std::vector<std::optional<int32_t>>{-5, std::nullopt}); },
       "[-5, None]"},
      {"string", [] { return column<ColumnKind::String>(std::vector<std::optional<std::string>>{"a\xff", std::nullopt}); },
       "['a\\ufffd', None]"},
      {"shared string", [&] { return column<ColumnKind::SharedString>(names); }, "['ann', None, 'bo', 'ann']"},
      {"string lists: missing is empty",
       [] { return column<ColumnKind::StringVec>(std::vector<std::vector<std::string>>{{"a", "b"}, {}}); },
       "[['a', 'b'], []]"},
      {"u64 lists", [] { return column<ColumnKind::U64Vec>(std::vector<std::vector<uint64_t>>{{1ull << 63}, {}}); },
       "[[9223372036854775808], []]"},
      {"u32 lists", [] { return column<ColumnKind::U32Vec>(std::vector<std::vector<uint32_t>>{{1, 2}, {}}); },
       "[[1, 2], []]"},
      {"bytes: missing is None",
       [] {
         // Three rows tell present but empty apart from missing: an empty byte vector is b'' and
         // only nullopt is None.
         return column<ColumnKind::U8Vec>(
             std::vector<std::optional<std::vector<uint8_t>>>{std::vector<uint8_t>{0, 255}, std::vector<uint8_t>{},
                                                              std::nullopt});
       },
       "[b'\\x00\\xff', b'', None]"},
      {"bool lists",
       [] {
         // The elements are stored as bytes but must come out as True and False, not as 1 and 0.
         return column<ColumnKind::BoolVec>(
             std::vector<std::optional<std::vector<uint8_t>>>{std::vector<uint8_t>{1, 0}, std::nullopt});
       },
       "[[True, False], None]"},
      {"vector lists",
       [] {
         return column<ColumnKind::VecXYZList>(std::vector<std::optional<std::vector<second_pass::Vec3>>>{
             std::vector<second_pass::Vec3>{{1, 2, 3}, {-1, 0.5f, 0}}, std::nullopt});
       },
       "[[[1.0, 2.0, 3.0], [-1.0, 0.5, 0.0]], None]"},
      {"vectors",
       [] {
         return column<ColumnKind::XYZVec>(
             std::vector<std::optional<second_pass::Vec3>>{second_pass::Vec3{1, 2, 3}, std::nullopt});
       },
       "[[1.0, 2.0, 3.0], None]"},
      {"stickers: slot, scale and rotation not shown; missing is empty",
       [&] {
         // The shared empty list and a null pointer are two ways to store a row without stickers,
         // and both must read as [].
         return column<ColumnKind::Stickers>(std::vector<SharedList<second_pass::Sticker>>{
             shared(std::vector{sticker}), second_pass::shared_empty_list<second_pass::Sticker>(), nullptr});
       },
       "[[{'id': 76, 'name': 'Crown', 'wear': 0.5, 'x': 0.25, 'y': -1.0}], [], []]"},
      {"input history: one presence for x, y and z",
       [&] {
         // The angles are one optional vector, so x, y and z are None together, while each other
         // field has its own presence.
         return column<ColumnKind::InputHistory>(std::vector<SharedList<second_pass::InputHistory>>{
             shared(std::vector{with_angles, without_angles}),
             second_pass::shared_empty_list<second_pass::InputHistory>()});
       },
       "[[{'x': 1.0, 'y': 2.0, 'z': 3.0, 'render_tick_count': 5, 'render_tick_fraction': 0.5, "
       "'player_tick_count': None, 'player_tick_fraction': 0.25}, "
       "{'x': None, 'y': None, 'z': None, 'render_tick_count': None, 'render_tick_fraction': None, "
       "'player_tick_count': -7, 'player_tick_fraction': None}], []]"},
      {"subtick moves through JSON: sorted keys, non-finite None, exact button",
       [&] {
         // Keys come out in alphabetical order here because of the JSON detour; the input history
         // above, built directly, keeps its own order.
         return column<ColumnKind::UserCmdSubtickMoves>(std::vector<SharedList<second_pass::UserCmdSubtickMove>>{
             shared(std::vector{move}), second_pass::shared_empty_list<second_pass::UserCmdSubtickMove>()});
       },
       "[[{'analog_forward': 0.5, 'analog_left': -0.25, 'button': 9223372036854775809, 'pitch_delta': None, "
       "'pressed': True, 'when': None, 'yaw_delta': 1.0}], []]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table;
    table.add("p", c.make());
    // The table has the single prop "p", so the expected list is wrapped in a one-key dictionary
    // before both sides are compared as repr text.
    EXPECT_EQ(table.dict_repr(), repr_of(std::string("{'p': ") + c.expected + "}"));
  }
}

// Checks the values that a detour through JSON could damage: a large integer, an infinity and a
// float paired with its bits. Fields that were never set must still appear, as None.
TEST(TickColumns, WeaponCosmeticsGoThroughJsonExactly) {
  second_pass::InventoryWeaponCosmetic knife;
  knife.item_def_index = 507;
  knife.original_owner_xuid = (1ull << 53) + 1;  // not exact as a double
  knife.paint_kit = 44;
  knife.paint_seed = 3;
  // JSON cannot express infinity, so paint_wear is expected as None although the field is set.
  knife.paint_wear = kInf;
  knife.stattrak_counter = -1;
  // 0x42300000 is the bit pattern of 44.0f and 1110441984 in decimal.
  knife.attributes = {{6, 44.0f, 0x42300000u}};
  knife.custom_name = "Mine";
  // In positional order: slot 0, name, wear 0.125, id 76, x 0.5, y 0.25, no scale, rotation 90.
  // All eight show up in the record below.
  knife.stickers = {{0, "Crown", 0.125f, 76, 0.5f, 0.25f, std::nullopt, 90.0f}};
  // One list object is used for two rows, and both must show the full record, so any reuse of a
  // converted list must not change what the second row contains.
  const SharedList<second_pass::InventoryWeaponCosmetic> once = shared(std::vector{knife});
  Table table;
  // The same list on two rows, then a row without weapons.
  table.add("inventory_weapon_cosmetics",
            column<ColumnKind::InventoryWeaponCosmetics>(std::vector<SharedList<second_pass::InventoryWeaponCosmetic>>{
                once, once, second_pass::shared_empty_list<second_pass::InventoryWeaponCosmetic>()}));
  const std::string record =
      "{'attributes': [{'definition_index': 6, 'raw_value': 44.0, 'raw_value_bits': 1110441984}], "
      "'custom_name': 'Mine', 'entity_quality': None, 'item_account_id': None, 'item_def_index': 507, "
      "'item_id_high': None, 'item_id_low': None, 'original_owner_xuid': 9007199254740993, 'paint_kit': 44, "
      "'paint_seed': 3, 'paint_wear': None, 'stattrak_counter': -1, 'stickers': [{'id': 76, 'name': 'Crown', "
      "'rotation': 90.0, 'scale': None, 'slot': 0, 'wear': 0.125, 'x': 0.5, 'y': 0.25}]}";
  EXPECT_EQ(table.dict_repr(), repr_of("{'inventory_weapon_cosmetics': [[" + record + "], [" + record + "], []]}"));
}

ColumnValues u32_rows(std::vector<std::optional<uint32_t>> rows) { return column<ColumnKind::U32>(std::move(rows)); }
ColumnValues string_lists(std::vector<std::vector<std::string>> rows) {
  return column<ColumnKind::StringVec>(std::move(rows));
}

// Compound columns come out in reverse prop order before the scalars, which keep prop order. P, A
// and B are added in that order and read B, A, P; Q, tick, steamid and name follow as added.
TEST(TickColumns, CompoundColumnsFirstLastPropFirstThenScalarsInOrder) {
  second_pass::StringDictionary names;
  names.rows() = {names.intern("ann")};
  Table table;
  // Scalars and lists are interleaved on purpose: inserting in plain prop order would give P, Q, A
  // and fail.
  table.add("P", string_lists({{"a"}}))
      .add("Q", u32_rows({1}))
      .add("A", column<ColumnKind::U8Vec>(std::vector<std::optional<std::vector<uint8_t>>>{std::nullopt}))
      .add("tick", column<ColumnKind::I32>(std::vector<std::optional<int32_t>>{64}))
      .add("B", column<ColumnKind::XYZVec>(std::vector<std::optional<second_pass::Vec3>>{std::nullopt}))
      .add("steamid", column<ColumnKind::U64>(std::vector<std::optional<uint64_t>>{76561198000000000ull}))
      .add("name", column<ColumnKind::SharedString>(names));
  EXPECT_EQ(table.dict_repr(),
            repr_of("{'B': [None], 'A': [None], 'P': [['a']], 'Q': [1], 'tick': [64], "
                    "'steamid': [76561198000000000], 'name': ['ann']}"));
}

// Covers the ways a prop gets no key, and what happens when two props compete for one. None of
// them may fail the call or disturb the key "kept".
TEST(TickColumns, ColumnsWithoutKeys) {
  struct Case {
    const char* name;
    std::function<void(Table&)> fill;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"no columns at all", [](Table&) {}, "{}"},
      {"a column that only counted missing rows",
       [](Table& t) {
         t.add("kept", u32_rows({7, std::nullopt}));
         t.infos.push_back({"empty", "empty", 99, true, first_pass::PropCategory::Custom});
         // Counting missing rows does not give the column a kind, so there is no list to build,
         // although the row count matches that of "kept".
         t.columns[99].push_missing(2);
       },
       "{'kept': [7, None]}"},
      {"a prop without a column in the map",
       [](Table& t) {
         // Id 42 is listed in infos but never gets an entry in columns.
         t.infos.push_back({"absent", "absent", 42, true, first_pass::PropCategory::Custom});
         t.add("kept", u32_rows({1}));
       },
       "{'kept': [1]}"},
      {"a two-component vector column",
       [](Table& t) {
         // This column does hold data; it is left out because of its kind.
         t.add("xy", column<ColumnKind::XYVec>(std::vector<std::optional<std::array<float, 2>>>{
                         std::array<float, 2>{1, 2}}));
         t.add("kept", u32_rows({1}));
       },
       "{'kept': [1]}"},
      {"two props with one output name: the later values at the first place",
       [](Table& t) { t.add("n", u32_rows({1})).add("m", u32_rows({2})).add("n", u32_rows({3})); },
       "{'n': [3], 'm': [2]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table;
    c.fill(table);
    EXPECT_EQ(table.dict_repr(), repr_of(c.expected));
  }
}

TEST(TickColumns, ATextIdBeyondItsDictionaryFailsTheCall) {
  second_pass::StringDictionary names;
  // Only "ann" is interned, so 0 is the one valid id and 5 points past the dictionary. Row 0 is
  // fine, yet no partial column may come back.
  names.rows() = {names.intern("ann"), 5};
  Table table;
  table.add("name", column<ColumnKind::SharedString>(names));
  // dict_repr returns the exception's type and text, which shows that the error surfaces as a
  // Python exception.
  EXPECT_EQ(table.dict_repr(), "Exception: string dictionary id out of range");
}

using second_pass::LazyColumn;
using second_pass::Variant;
using second_pass::VariantKind;

// A column of the values' kind: present values, then one missing row.
LazyColumn column_of(std::vector<Variant> values) {
  // The column starts without a kind and takes it from the values pushed; the final nullopt then
  // shows how that kind represents a missing row.
  LazyColumn column;
  for (Variant& v : values) column.push_value(std::move(v));
  column.push_value(std::nullopt);
  return column;
}

// Builds columns by pushing variants, as opposed to filling their storage directly, and checks
// both the list and the group that decides where the dictionary places it.
TEST(PropColumnLists, EveryListKindAndItsMissingForm) {
  LazyColumn shared;
  // The kind has to be set before the first push, because a pushed string on its own makes a plain
  // String column, as the "String" case below shows.
  shared.column_of_kind(ColumnKind::SharedString);
  shared.push_value(Variant::string("a"));
  shared.push_value(std::nullopt);
  shared.push_value(Variant::string("a"));
  // Each list ends with the missing form of its kind: None for scalars, vectors, bytes, bool lists
  // and vector lists, but [] for string and integer lists.
  const struct {
    const char* name;
    LazyColumn column;
    ColumnGroup group;
    const char* expected;
  } cases[] = {
      {"U32", column_of({Variant::u32(4000000000u)}), ColumnGroup::Scalar, "[4000000000, None]"},
      {"Bool", column_of({Variant::boolean(false)}), ColumnGroup::Scalar, "[False, None]"},
      {"U64 above 2^63", column_of({Variant::u64(0x8000000000000001ull)}), ColumnGroup::Scalar,
       "[9223372036854775809, None]"},
      {"F32", column_of({Variant::f32(0.5f)}), ColumnGroup::Scalar, "[0.5, None]"},
      {"I32", column_of({Variant::i32(-3)}), ColumnGroup::Scalar, "[-3, None]"},
      {"String", column_of({Variant::string("x\xFFy")}), ColumnGroup::Scalar, "['x\\ufffdy', None]"},
      {"SharedString", std::move(shared), ColumnGroup::Scalar, "['a', None, 'a']"},
      {"StringVec", column_of({Variant::of<VariantKind::StringVec>(std::vector<std::string>{"a", "b"})}),
       ColumnGroup::Compound, "[['a', 'b'], []]"},
      {"U32Vec", column_of({Variant::of<VariantKind::U32Vec>(std::vector<uint32_t>{1, 2})}), ColumnGroup::Compound,
       "[[1, 2], []]"},
      {"U64Vec", column_of({Variant::of<VariantKind::U64Vec>(std::vector<uint64_t>{3})}), ColumnGroup::Compound,
       "[[3], []]"},
      {"U8Vec", column_of({Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{0, 255})}), ColumnGroup::Compound,
       "[b'\\x00\\xff', None]"},
      {"BoolVec", column_of({Variant::of<VariantKind::BoolVec>(std::vector<uint8_t>{1, 0})}), ColumnGroup::Compound,
       "[[True, False], None]"},
      {"VecXYZList", column_of({Variant::of<VariantKind::VecXYZList>(std::vector<second_pass::Vec3>{{1, 2, 3}})}),
       ColumnGroup::Compound, "[[[1.0, 2.0, 3.0]], None]"},
      {"XYZVec", column_of({Variant::vec_xyz({1, 2, 3})}), ColumnGroup::Compound, "[[1.0, 2.0, 3.0], None]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A column that never received a value has no storage to look at, so this must hold before the
    // dereferences below.
    ASSERT_TRUE(c.column.column());
    EXPECT_EQ(column_group(c.column.column()->kind()), c.group);
    PyRef list(column_list(*c.column.column()));
    ASSERT_TRUE(list);
    EXPECT_EQ(repr(list.get()), repr_of(c.expected));
  }
  // Record kinds are checked for their group only; the tick table tests above cover their
  // contents.
  for (ColumnKind kind : {ColumnKind::Stickers, ColumnKind::InventoryWeaponCosmetics, ColumnKind::InputHistory,
                          ColumnKind::UserCmdSubtickMoves})
    EXPECT_EQ(column_group(kind), ColumnGroup::Record);
  // Skipped is the group behind the missing key of two-component vectors.
  EXPECT_EQ(column_group(ColumnKind::XYVec), ColumnGroup::Skipped);
}

// Runs the same props and columns through three dictionary forms, so a difference in the results
// comes from the form alone.
TEST(PropColumnLists, DictionaryKeyOrder) {
  // The path is the same for all props on purpose: keys must come from the output name, and
  // columns are found by id.
  const auto prop = [](const char* output, uint32_t id) {
    return PropInfo{"path", output, id, false, first_pass::PropCategory::Other};
  };
  // Scalars S1, S2; lists A, B (in prop order); a two-float column, a column without data,
  // a prop without a column; a prop whose output name repeats (the later column wins); a
  // sticker column R, which only the tick table's form keeps.
  const std::vector<PropInfo> props = {prop("A", 1), prop("S1", 2), prop("XY", 3), prop("B", 4), prop("empty", 5),
                                       prop("absent", 6), prop("S2", 7), prop("S1", 8), prop("R", 9)};
  // The ids match the props above, and id 6 gets no entry. column_of adds a missing row after its
  // single value, so each filled column has two rows.
  PropColumns columns;
  columns[1] = column_of({Variant::of<VariantKind::U32Vec>(std::vector<uint32_t>{1})});
  columns[2] = column_of({Variant::i32(1)});
  columns[3] = column_of({Variant::vec_xy(1, 2)});
  columns[4] = column_of({Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{7})});
  // Two missing rows match the length of the other columns, yet "empty" must not appear as a key.
  columns[5].push_missing(2);
  columns[7] = column_of({Variant::f32(2.0f)});
  // Id 8 shares the output name S1 with id 2, so its [True, None] replaces the earlier [1, None]
  // while S1 stays ahead of S2.
  columns[8] = column_of({Variant::boolean(true)});
  // The pushed value is an empty list and the next row is missing; both read as [].
  columns[9] = column_of({Variant::of<VariantKind::Stickers>(second_pass::shared_empty_list<second_pass::Sticker>())});
  // Projectile tables and the tick table reverse the compound columns (B before A), while utility
  // effects keep prop order (A before B). In the tick table R comes first because it is the last
  // of the reversed columns. Scalars follow in prop order in all three.
  const struct {
    const char* name;
    ColumnDictForm form;
    const char* expected;
  } cases[] = {
      {"projectile tables", kProjectileTableForm,
       "{'B': [b'\\x07', None], 'A': [[1], []], 'S1': [True, None], 'S2': [2.0, None]}"},
      {"utility effects", kUtilityEffectsForm,
       "{'A': [[1], []], 'B': [b'\\x07', None], 'S1': [True, None], 'S2': [2.0, None]}"},
      {"tick table", kTickTableForm,
       "{'R': [[], []], 'B': [b'\\x07', None], 'A': [[1], []], 'S1': [True, None], 'S2': [2.0, None]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PyRef dict(prop_columns_dict(props, columns, c.form));
    ASSERT_TRUE(dict);
    EXPECT_EQ(repr(dict.get()), repr_of(c.expected));
  }
  // Props without any columns give an empty dictionary and not a null result, which would signal
  // an error.
  PyRef none(prop_columns_dict(props, PropColumns{}, kProjectileTableForm));
  EXPECT_EQ(repr(none.get()), "{}");
}

}  // namespace
}  // namespace kestrix::module
