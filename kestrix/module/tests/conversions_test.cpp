// The conversions of results into interpreter objects, checked against an embedded
// interpreter: each result is compared with the repr of a Python expression of what it must
// equal (so 1 and 1.0, None and [] differ).
#include "kestrix/module/conversions.h"
#include "kestrix/parser/second_pass/values/columns.h"

#include "kestrix/module/tests/embedded_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <limits>

namespace kestrix::module {
namespace {

using second_pass::InventoryWeaponCosmetic;
using second_pass::Sticker;
using second_pass::Variant;
using second_pass::VariantKind;

// Gives the converter its input form, with nullptr for a missing row. The pointers refer into
// values, so that vector must outlive the result and must not grow meanwhile.
std::vector<const Variant*> pointers(const std::vector<std::optional<Variant>>& values) {
  std::vector<const Variant*> out;
  for (const auto& v : values) out.push_back(v ? &*v : nullptr);
  return out;
}

// Wraps records in the shared, immutable list that the record kinds hold. K has to be named by the
// caller, while T follows from the argument.
template <VariantKind K, typename T>
Variant shared(std::vector<T> records) {
  return Variant::of<K>(std::make_shared<const std::vector<T>>(std::move(records)));
}

TEST(EventColumnToList, KindsAndMissingValues) {
  struct Case {
    const char* name;
    std::vector<std::optional<Variant>> values;
    const char* expected;  // a Python expression
  };
  // The expected text below shows only some of these fields: id 76, the name, wear 0.5, x 0.25 and
  // y -1.0. The leading 2 and the trailing 1.5 must not appear.
  const Sticker sticker{2, "Crown", 0.5f, 76, 0.25f, -1.0f, 1.5f, {}};
  // The first present value fixes the column's kind, and later values of another kind read as
  // missing: u32 1, f32 2.0, u32 3 gives [1, None, 3]. Sticker columns use [] for missing where
  // the others use None. 0.1f prints as 0.10000000149011612 because it is widened to a double
  // without rounding, and the invalid byte 0xff becomes U+FFFD.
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
      {"string list",
       {Variant::of<VariantKind::StringVec>(std::vector<std::string>{"a", "b"}), std::nullopt},
       "[['a', 'b'], None]"},
      {"u32 list like u64 list", {Variant::of<VariantKind::U32Vec>(std::vector<uint32_t>{1, 2})}, "[[1, 2]]"},
      {"u64 list", {Variant::of<VariantKind::U64Vec>(std::vector<uint64_t>{1ull << 60})}, "[[1152921504606846976]]"},
      {"a later kind is missing", {Variant::u32(1), Variant::f32(2.0f), Variant::u32(3)}, "[1, None, 3]"},
      {"the first present value decides", {std::nullopt, Variant::f32(2.0f), Variant::i32(3)}, "[None, 2.0, None]"},
      {"stickers, [] when missing",
       {shared<VariantKind::Stickers>(std::vector<Sticker>{sticker}), std::nullopt, Variant::u32(1)},
       "[[{'id': 76, 'name': 'Crown', 'wear': 0.5, 'x': 0.25, 'y': -1.0}], [], []]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Failure has two layers: the Result holds a conversion error, while a null PyRef inside a
    // successful Result means that a Python call failed. Both are checked before the repr.
    Result<PyRef> list = event_column_to_list(pointers(c.values), "field");
    ASSERT_TRUE(list.has_value()) << list.error().display();
    ASSERT_TRUE(*list);
    EXPECT_EQ(repr(list->get()), repr_of(c.expected));
  }
}

// Columns whose values repeat share one object per value; more distinct values than the
// caches hold evict one another and must still come out right, -0.0 apart from 0.0.
TEST(EventColumnToList, RepeatedValuesShareObjectsAndEvictedOnesStayRight) {
  struct Case {
    const char* name;
    std::function<Variant(int)> value;
    const char* expected;  // a Python expression over range(2000)
  };
  // Each case repeats its values with a fixed period, so a value comes back after many others:
  // with i % 600, row 600 needs "p0" again after 599 other names. In the text case row 3 is "aaa"
  // plus a bad byte and row 7 is an empty string. In the float case odd rows are -0.0 and row 900
  // is 0.0 again, which a cache comparing with == would confuse.
  const std::vector<Case> cases = {
      {"names", [](int i) { return Variant::string("p" + std::to_string(i % 600)); },
       "['p%d' % (i % 600) for i in range(2000)]"},
      {"prefixes and bad bytes",
       [](int i) { return Variant::string(std::string(static_cast<size_t>(i % 7), 'a') + (i % 3 ? "" : "\xff")); },
       "['a' * (i % 7) + ('' if i % 3 else '\ufffd') for i in range(2000)]"},
      {"u32", [](int i) { return Variant::u32(1000u + static_cast<uint32_t>(i % 700)); },
       "[1000 + i % 700 for i in range(2000)]"},
      {"i32", [](int i) { return Variant::i32(-100000 - i % 300); }, "[-100000 - i % 300 for i in range(2000)]"},
      {"u64 steamids", [](int i) { return Variant::u64(76561198000000000ull + static_cast<uint64_t>(i % 10)); },
       "[76561198000000000 + i % 10 for i in range(2000)]"},
      {"floats with both zeros", [](int i) { return Variant::f32(i % 2 ? -0.0f : static_cast<float>(i % 900)); },
       "[-0.0 if i % 2 else float(i % 900) for i in range(2000)]"},
      {"vectors", [](int i) { return Variant::vec_xyz({static_cast<float>(i % 400), 0.5f, -0.0f}); },
       "[[float(i % 400), 0.5, -0.0] for i in range(2000)]"},
      {"string lists",
       [](int i) { return Variant::of<VariantKind::StringVec>(std::vector<std::string>{"knife", std::to_string(i % 500)}); },
       "[['knife', str(i % 500)] for i in range(2000)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::optional<Variant>> values;
    // 2000 rows must stay in step with range(2000) in the expected expressions.
    for (int i = 0; i < 2000; ++i) values.emplace_back(c.value(i));
    Result<PyRef> list = event_column_to_list(pointers(values), "field");
    ASSERT_TRUE(list.has_value()) << list.error().display();
    ASSERT_TRUE(*list);
    EXPECT_EQ(repr(list->get()), repr_of(c.expected));
  }
  std::vector<std::optional<Variant>> names;
  // Ten names over thirty rows, so rows 3, 13 and 23 all hold "player3".
  for (int i = 0; i < 30; ++i) names.emplace_back(Variant::string("player" + std::to_string(i % 10)));
  Result<PyRef> list = event_column_to_list(pointers(names), "user_name");
  ASSERT_TRUE(list.has_value() && *list);
  // Compares pointers and not text: equal strings in separate objects would fail. PyList_GET_ITEM
  // returns borrowed references, so nothing is released here.
  EXPECT_EQ(PyList_GET_ITEM(list->get(), 3), PyList_GET_ITEM(list->get(), 13));
  EXPECT_EQ(PyList_GET_ITEM(list->get(), 3), PyList_GET_ITEM(list->get(), 23));
}

// A kind that event columns do not support is an error, unlike a mere mismatch between supported
// kinds, which reads as None.
TEST(EventColumnToList, KindsOutsideTheEventKindsFailTheWholeColumn) {
  const std::vector<Variant> refused = {
      Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{1}),
      Variant::of<VariantKind::BoolVec>(std::vector<uint8_t>{1}),
      Variant::of<VariantKind::VecXYZList>(std::vector<second_pass::Vec3>{}),
      shared<VariantKind::InputHistory>(std::vector<second_pass::InputHistory>{}),
      shared<VariantKind::UserCmdSubtickMoves>(std::vector<second_pass::UserCmdSubtickMove>{}),
      Variant::vec_xyzw({1, 2, 3, 4}),
  };
  for (const Variant& bad : refused) {
    SCOPED_TRACE(second_pass::variant_kind_name(bad.kind()));
    // The refused value comes last, after a valid u32 and a missing row, so the test shows that
    // the whole column is checked and not just the value that decides its kind.
    const std::vector<std::optional<Variant>> values = {Variant::u32(1), std::nullopt, bad};
    Result<PyRef> list = event_column_to_list(pointers(values), "weapon \"x\"");
    ASSERT_FALSE(list.has_value());
    // The quotes in the field name are escaped in the message, so the name weapon "x" appears as a
    // quoted literal.
    EXPECT_EQ(list.error().display(), "UnknownGameEventVariant(\"weapon \\\"x\\\"\")");
  }
}

// Cosmetic records come out with sorted keys and with None for fields that are not set. A missing
// row is None here, not the [] of a plain sticker column.
TEST(EventColumnToList, CosmeticsGoThroughJson) {
  InventoryWeaponCosmetic c;
  c.item_def_index = 7;
  // 2^53 + 1 is 9007199254740993, which a double cannot hold; a detour through floating point
  // would give ...992.
  c.original_owner_xuid = (1ull << 53) + 1;
  c.paint_kit = 44;
  c.paint_seed = 3;
  // JSON has no infinity, so the expected value for this field is None.
  c.paint_wear = std::numeric_limits<float>::infinity();
  c.stattrak_counter = -2;
  // 0x3E800000 is the bit pattern of 0.25f and 1048576000 in decimal, so raw_value and
  // raw_value_bits describe the same number.
  c.attributes = {{6, 0.25f, 0x3E800000u}};
  // Inside a cosmetic the sticker also shows slot 1, rotation 90.0 and its empty scale as None,
  // which the plain sticker column leaves out.
  c.stickers = {{1, "s", 0.125f, 9, 0, 0, {}, 90.0f}};
  const std::vector<std::optional<Variant>> values = {
      std::nullopt, shared<VariantKind::InventoryWeaponCosmetics>(std::vector<InventoryWeaponCosmetic>{c})};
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

// The order list decides the key order, whatever order the columns come in. A name without a
// column is skipped, a column whose name is not listed is dropped, and a repeated name in the list
// adds no second key.
TEST(BuildOrderedDict, KeyOrderDuplicatesAndUnknownNames) {
  std::vector<NamedColumn> columns;
  columns.emplace_back("b", PyRef(PyLong_FromLong(1)));
  columns.emplace_back("a", PyRef(PyLong_FromLong(2)));
  columns.emplace_back("b", PyRef(PyLong_FromLong(3)));  // replaces the first "b"
  columns.emplace_back("dropped", PyRef(PyLong_FromLong(4)));
  // "a" stands before "b" although the columns come the other way round, and its second mention
  // must not move or repeat the key.
  const std::string_view order[] = {"a", "missing", "b", "a"};
  PyRef dict(build_ordered_dict(std::move(columns), order));
  ASSERT_TRUE(dict);
  EXPECT_EQ(repr(dict.get()), "{'a': 2, 'b': 3}");
}

// The setters append keys in call order, so the final repr checks their values and their order at
// once.
TEST(SmallBuilders, FloatListsAndSetters) {
  PyRef xy(xy_list(std::array<float, 2>{0.1f, 2}));
  EXPECT_EQ(repr(xy.get()), repr_of("[0.10000000149011612, 2.0]"));
  // A missing vector is the None object, not a null pointer, which would mean failure.
  PyRef none(xyz_list(std::nullopt));
  EXPECT_EQ(none.get(), Py_None);
  // float4_list keeps double precision, so 0.1 prints as 0.1, while the float 0.1f above shows its
  // widened digits.
  PyRef four(float4_list({1, 2, 3, 0.1}));
  EXPECT_EQ(repr(four.get()), "[1.0, 2.0, 3.0, 0.1]");

  PyRef dict(PyDict_New());
  // A missing optional still writes its key with None, so the dictionary's keys do not depend on
  // which values are present.
  ASSERT_TRUE(set_item_optional_int(dict.get(), "render_tick_count", std::nullopt));
  ASSERT_TRUE(set_item_optional_int(dict.get(), "player_tick_count", -4));
  ASSERT_TRUE(set_item_optional_float(dict.get(), "x", std::nullopt));
  ASSERT_TRUE(set_item_float(dict.get(), "wear", 0.5f));
  ASSERT_TRUE(set_item_round_number(dict.get(), "round_number", 12));
  // 2^40 is 1099511627776, beyond 32 bits, so a narrowing in the setter would show.
  ASSERT_TRUE(set_item_parquet_rows(dict.get(), "parquet_rows", 1ll << 40));
  // The list takes its items from the moved vector in order; their types are not restricted to
  // dictionaries here.
  std::vector<PyRef> groups;
  groups.emplace_back(PyLong_FromLong(0));
  groups.emplace_back(PyUnicode_FromString("g"));
  ASSERT_TRUE(set_item_row_groups(dict.get(), "row_groups", std::move(groups)));
  EXPECT_EQ(repr(dict.get()),
            "{'render_tick_count': None, 'player_tick_count': -4, 'x': None, 'wear': 0.5, 'round_number': 12, "
            "'parquet_rows': 1099511627776, 'row_groups': [0, 'g']}");
}

// A failed parse gives a null reference and leaves Python's exception pending, so a caller can
// pass it on unchanged.
TEST(JsonLoads, ParsesAndReportsErrors) {
  PyRef json(PyImport_ImportModule("json"));
  ASSERT_TRUE(json);
  PyRef value(json_loads(json.get(), "{\"a\": [1, 2.5, null]}"));
  EXPECT_EQ(repr(value.get()), "{'a': [1, 2.5, None]}");
  PyRef bad(json_loads(json.get(), "{"));
  EXPECT_FALSE(bad);
  EXPECT_TRUE(PyErr_Occurred());
  // The interpreter is shared by all tests of the binary, so a pending exception left here would
  // leak into later calls.
  PyErr_Clear();
}

}  // namespace
}  // namespace kestrix::module
