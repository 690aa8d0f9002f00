// The conversions of results into interpreter objects, checked against an embedded
// interpreter: each result is compared with the repr of a Python expression of what it must
// equal (so 1 and 1.0, None and [] differ). Also the prop columns of the utility tables.
#include "kestrix/module/conversions.h"
#include "kestrix/module/usercmd_columns.h"
#include "kestrix/parser/second_pass/variants.h"

#include "kestrix/module/tests/embedded_interpreter.h"
#include "kestrix/module/prop_column_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrix::module {
namespace {

using second_pass::InventoryWeaponCosmetic;
using second_pass::Sticker;
using second_pass::Variant;

std::vector<const Variant*> pointers(const std::vector<std::optional<Variant>>& values) {
  std::vector<const Variant*> out;
  for (const auto& v : values) out.push_back(v ? &*v : nullptr);
  return out;
}

template <size_t I, typename T>
Variant shared(std::vector<T> records) {
  return Variant::of<I>(std::make_shared<const std::vector<T>>(std::move(records)));
}

TEST(EventColumnToList, KindsAndMissingValues) {
  struct Case {
    const char* name;
    std::vector<std::optional<Variant>> values;
    const char* expected;  // a Python expression
  };
  const Sticker sticker{2, "Crown", 0.5f, 76, 0.25f, -1.0f, 1.5f, {}};
  const std::vector<Case> cases = {
      {"empty", {}, "[]"},
      {"all missing", {std::nullopt, std::nullopt}, "[None, None]"},
      {"bool", {Variant::boolean(true), std::nullopt, Variant::boolean(false)}, "[True, None, False]"},
      {"u32", {Variant::u32(4294967295u)}, "[4294967295]"},
      {"i32", {Variant::i32(-5)}, "[-5]"},
      {"u64", {Variant::u64(18446744073709551615ull)}, "[18446744073709551615]"},
      {"f32 keeps its float value", {Variant::f32(0.1f)}, "[0.10000000149011612]"},
      {"string", {Variant::string("x\xff")}, "['x\\ufffd']"},
      {"vec xy", {Variant::vec_xy(1.5f, -2), std::nullopt}, "[[1.5, -2.0], None]"},
      {"vec xyz", {Variant::vec_xyz({1, 2, 3})}, "[[1.0, 2.0, 3.0]]"},
      {"string list", {Variant::of<8>(std::vector<std::string>{"a", "b"}), std::nullopt}, "[['a', 'b'], None]"},
      {"u32 list like u64 list", {Variant::of<9>(std::vector<uint32_t>{1, 2})}, "[[1, 2]]"},
      {"u64 list", {Variant::of<10>(std::vector<uint64_t>{1ull << 60})}, "[[1152921504606846976]]"},
      {"a later kind is missing", {Variant::u32(1), Variant::f32(2.0f), Variant::u32(3)}, "[1, None, 3]"},
      {"the first present value decides", {std::nullopt, Variant::f32(2.0f), Variant::i32(3)}, "[None, 2.0, None]"},
      {"stickers, [] when missing", {shared<14>(std::vector<Sticker>{sticker}), std::nullopt, Variant::u32(1)},
       "[[{'id': 76, 'name': 'Crown', 'wear': 0.5, 'x': 0.25, 'y': -1.0}], [], []]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<PyRef> list = event_column_to_list(pointers(c.values), "field");
    ASSERT_TRUE(list.has_value()) << list.error().display();
    ASSERT_TRUE(*list);
    EXPECT_EQ(repr(list->get()), repr_of(c.expected));
  }
}

TEST(EventColumnToList, KindsOutsideTheEventKindsFailTheWholeColumn) {
  const std::vector<Variant> refused = {
      Variant::of<11>(std::vector<uint8_t>{1}),
      Variant::of<12>(std::vector<uint8_t>{1}),
      Variant::of<13>(std::vector<second_pass::Vec3>{}),
      shared<16>(std::vector<second_pass::InputHistory>{}),
      shared<17>(std::vector<second_pass::UserCmdSubtickMove>{}),
      Variant::vec_xyzw({1, 2, 3, 4}),
  };
  for (const Variant& bad : refused) {
    SCOPED_TRACE(second_pass::variant_kind_name(bad.kind()));
    const std::vector<std::optional<Variant>> values = {Variant::u32(1), std::nullopt, bad};
    Result<PyRef> list = event_column_to_list(pointers(values), "weapon \"x\"");
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().display(), "UnknownGameEventVariant(\"weapon \\\"x\\\"\")");
  }
}

TEST(EventColumnToList, CosmeticsGoThroughJson) {
  InventoryWeaponCosmetic c;
  c.item_def_index = 7;
  c.original_owner_xuid = (1ull << 53) + 1;
  c.paint_kit = 44;
  c.paint_seed = 3;
  c.paint_wear = std::numeric_limits<float>::infinity();
  c.stattrak_counter = -2;
  c.attributes = {{6, 0.25f, 0x3E800000u}};
  c.stickers = {{1, "s", 0.125f, 9, 0, 0, {}, 90.0f}};
  const std::vector<std::optional<Variant>> values = {std::nullopt, shared<15>(std::vector<InventoryWeaponCosmetic>{c})};
  Result<PyRef> list = event_column_to_list(pointers(values), "cosmetics");
  ASSERT_TRUE(list.has_value()) << list.error().display();
  ASSERT_TRUE(*list);
  EXPECT_EQ(repr(list->get()),
            repr_of("[None, [{'attributes': [{'definition_index': 6, 'raw_value': 0.25, 'raw_value_bits': 1048576000}], "
                    "'custom_name': None, 'entity_quality': None, 'item_account_id': None, 'item_def_index': 7, "
                    "'item_id_high': None, 'item_id_low': None, 'original_owner_xuid': 9007199254740993, "
                    "'paint_kit': 44, 'paint_seed': 3, 'paint_wear': None, 'stattrak_counter': -2, "
                    "'stickers': [{'id': 9, 'name': 's', 'rotation': 90.0, 'scale': None, 'slot': 1, "
                    "'wear': 0.125, 'x': 0.0, 'y': 0.0}]}]]"));
}

TEST(BuildOrderedDict, KeyOrderDuplicatesAndUnknownNames) {
  std::vector<NamedColumn> columns;
  columns.emplace_back("b", PyRef(PyLong_FromLong(1)));
  columns.emplace_back("a", PyRef(PyLong_FromLong(2)));
  columns.emplace_back("b", PyRef(PyLong_FromLong(3)));  // replaces the first "b"
  columns.emplace_back("dropped", PyRef(PyLong_FromLong(4)));
  const std::string_view order[] = {"a", "missing", "b", "a"};
  PyRef dict(build_ordered_dict(std::move(columns), order));
  ASSERT_TRUE(dict);
  EXPECT_EQ(repr(dict.get()), "{'a': 2, 'b': 3}");
}

TEST(SmallBuilders, FloatListsAndSetters) {
  PyRef xy(xy_list(std::array<float, 2>{0.1f, 2}));
  EXPECT_EQ(repr(xy.get()), repr_of("[0.10000000149011612, 2.0]"));
  PyRef none(xyz_list(std::nullopt));
  EXPECT_EQ(none.get(), Py_None);
  PyRef four(float4_list({1, 2, 3, 0.1}));
  EXPECT_EQ(repr(four.get()), "[1.0, 2.0, 3.0, 0.1]");

  PyRef dict(PyDict_New());
  ASSERT_TRUE(set_item_optional_int(dict.get(), "render_tick_count", std::nullopt));
  ASSERT_TRUE(set_item_optional_int(dict.get(), "player_tick_count", -4));
  ASSERT_TRUE(set_item_optional_float(dict.get(), "x", std::nullopt));
  ASSERT_TRUE(set_item_float(dict.get(), "wear", 0.5f));
  ASSERT_TRUE(set_item_round_number(dict.get(), "round_number", 12));
  ASSERT_TRUE(set_item_parquet_rows(dict.get(), "parquet_rows", 1ll << 40));
  std::vector<PyRef> groups;
  groups.emplace_back(PyLong_FromLong(0));
  groups.emplace_back(PyUnicode_FromString("g"));
  ASSERT_TRUE(set_item_row_groups(dict.get(), "row_groups", std::move(groups)));
  EXPECT_EQ(repr(dict.get()),
            "{'render_tick_count': None, 'player_tick_count': -4, 'x': None, 'wear': 0.5, 'round_number': 12, "
            "'parquet_rows': 1099511627776, 'row_groups': [0, 'g']}");
}

TEST(JsonLoads, ParsesAndReportsErrors) {
  PyRef json(PyImport_ImportModule("json"));
  ASSERT_TRUE(json);
  PyRef value(json_loads(json.get(), "{\"a\": [1, 2.5, null]}"));
  EXPECT_EQ(repr(value.get()), "{'a': [1, 2.5, None]}");
  PyRef bad(json_loads(json.get(), "{"));
  EXPECT_FALSE(bad);
  EXPECT_TRUE(PyErr_Occurred());
  PyErr_Clear();
}

TEST(UserCmdColumns, InputHistoryRowsBecomeListsOfDicts) {
  using second_pass::InputHistory;
  InputHistory full;
  full.view_angles = second_pass::Vec3{1.5f, -2.0f, 0.0f};
  full.render_tick_count = 10;
  full.render_tick_fraction = 0.25f;
  full.player_tick_count = -1;
  full.player_tick_fraction = 0.75f;
  full.shoot_position = second_pass::Vec3{9.0f, 9.0f, 9.0f};  // not part of the dict
  const InputHistory bare;
  const std::vector<second_pass::SharedList<InputHistory>> rows = {
      std::make_shared<const std::vector<InputHistory>>(std::vector{full, bare}),
      second_pass::shared_empty_list<InputHistory>(),
      nullptr,
  };
  PyRef list(input_history_column(rows));
  ASSERT_TRUE(list);
  EXPECT_EQ(repr(list.get()),
            repr_of("[[{'x': 1.5, 'y': -2.0, 'z': 0.0, 'render_tick_count': 10, 'render_tick_fraction': 0.25, "
                    "'player_tick_count': -1, 'player_tick_fraction': 0.75}, "
                    "{'x': None, 'y': None, 'z': None, 'render_tick_count': None, 'render_tick_fraction': None, "
                    "'player_tick_count': None, 'player_tick_fraction': None}], [], []]"));
}

TEST(UserCmdColumns, SubtickMoveRowsGoThroughJson) {
  using second_pass::UserCmdSubtickMove;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<UserCmdSubtickMove> moves = {
      {.when = nan, .button = 0xFFFFFFFFFFFFFFFFull, .pressed = true, .analog_forward = 0.1f, .analog_left = -inf,
       .pitch_delta = 1.0f, .yaw_delta = -0.0f},
      {.when = 0.5f, .button = 1ull << 53 | 1, .pressed = false},
  };
  const std::vector<second_pass::SharedList<UserCmdSubtickMove>> rows = {
      second_pass::shared_empty_list<UserCmdSubtickMove>(),
      std::make_shared<const std::vector<UserCmdSubtickMove>>(moves),
  };
  PyRef list(subtick_moves_column(rows));
  ASSERT_TRUE(list);
  // Keys sorted, floats widened exactly (0.1f is not 0.1), buttons exact beyond 2^53.
  PyRef tenth(PyFloat_FromDouble(static_cast<double>(0.1f)));
  EXPECT_EQ(repr(list.get()),
            repr_of("[[], [{'analog_forward': " + repr(tenth.get()) +
                    ", 'analog_left': None, 'button': 18446744073709551615, 'pitch_delta': 1.0, 'pressed': True, "
                    "'when': None, 'yaw_delta': -0.0}, {'analog_forward': 0.0, 'analog_left': 0.0, "
                    "'button': 9007199254740993, 'pitch_delta': 0.0, 'pressed': False, 'when': 0.5, "
                    "'yaw_delta': 0.0}]]"));
}

// ---- Prop columns of the utility tables ----

using first_pass::PropInfo;
using second_pass::ColumnKind;
using second_pass::LazyColumn;
using second_pass::PropColumns;

// A column of the values' kind: present values, then one missing row.
LazyColumn column_of(std::vector<Variant> values) {
  LazyColumn column;
  for (Variant& v : values) column.push_value(std::move(v));
  column.push_value(std::nullopt);
  return column;
}

TEST(PropColumnLists, EveryListKindAndItsMissingForm) {
  LazyColumn shared;
  shared.column_of_kind(ColumnKind::SharedString);
  shared.push_value(Variant::string("a"));
  shared.push_value(std::nullopt);
  shared.push_value(Variant::string("a"));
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
      {"StringVec", column_of({Variant::of<8>(std::vector<std::string>{"a", "b"})}), ColumnGroup::Compound,
       "[['a', 'b'], []]"},
      {"U32Vec", column_of({Variant::of<9>(std::vector<uint32_t>{1, 2})}), ColumnGroup::Compound, "[[1, 2], []]"},
      {"U64Vec", column_of({Variant::of<10>(std::vector<uint64_t>{3})}), ColumnGroup::Compound, "[[3], []]"},
      {"U8Vec", column_of({Variant::of<11>(std::vector<uint8_t>{0, 255})}), ColumnGroup::Compound,
       "[b'\\x00\\xff', None]"},
      {"BoolVec", column_of({Variant::of<12>(std::vector<uint8_t>{1, 0})}), ColumnGroup::Compound,
       "[[True, False], None]"},
      {"VecXYZList", column_of({Variant::of<13>(std::vector<second_pass::Vec3>{{1, 2, 3}})}), ColumnGroup::Compound,
       "[[[1.0, 2.0, 3.0]], None]"},
      {"XYZVec", column_of({Variant::vec_xyz({1, 2, 3})}), ColumnGroup::Compound, "[[1.0, 2.0, 3.0], None]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.column.column());
    EXPECT_EQ(column_group(c.column.column()->kind()), c.group);
    PyRef list(column_list(*c.column.column()));
    ASSERT_TRUE(list);
    EXPECT_EQ(repr(list.get()), repr_of(c.expected));
  }
  for (ColumnKind kind : {ColumnKind::XYVec, ColumnKind::Stickers, ColumnKind::InventoryWeaponCosmetics,
                          ColumnKind::InputHistory, ColumnKind::UserCmdSubtickMoves})
    EXPECT_EQ(column_group(kind), ColumnGroup::Skipped);
}

TEST(PropColumnLists, DictionaryKeyOrder) {
  const auto prop = [](const char* output, uint32_t id) {
    return PropInfo{"path", output, id, false, first_pass::PropCategory::Other};
  };
  // Scalars S1, S2; lists A, B (in prop order); a two-float column, a column without data,
  // a prop without a column; a prop whose output name repeats (the later column wins).
  const std::vector<PropInfo> props = {prop("A", 1), prop("S1", 2), prop("XY", 3), prop("B", 4), prop("empty", 5),
                                       prop("absent", 6), prop("S2", 7), prop("S1", 8)};
  PropColumns columns;
  columns[1] = column_of({Variant::of<9>(std::vector<uint32_t>{1})});
  columns[2] = column_of({Variant::i32(1)});
  columns[3] = column_of({Variant::vec_xy(1, 2)});
  columns[4] = column_of({Variant::of<11>(std::vector<uint8_t>{7})});
  columns[5].push_missing(2);
  columns[7] = column_of({Variant::f32(2.0f)});
  columns[8] = column_of({Variant::boolean(true)});
  const struct {
    CompoundOrder order;
    const char* expected;
  } cases[] = {
      {CompoundOrder::Reversed, "{'B': [b'\\x07', None], 'A': [[1], []], 'S1': [True, None], 'S2': [2.0, None]}"},
      {CompoundOrder::InOrder, "{'A': [[1], []], 'B': [b'\\x07', None], 'S1': [True, None], 'S2': [2.0, None]}"},
  };
  for (const auto& c : cases) {
    PyRef dict(prop_columns_dict(props, columns, c.order));
    ASSERT_TRUE(dict);
    EXPECT_EQ(repr(dict.get()), repr_of(c.expected));
  }
  PyRef none(prop_columns_dict(props, PropColumns{}, CompoundOrder::Reversed));
  EXPECT_EQ(repr(none.get()), "{}");
}

}  // namespace
}  // namespace kestrix::module
