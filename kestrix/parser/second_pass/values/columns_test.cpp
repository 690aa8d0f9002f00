/*
 * Checks that columns keep one row per pushed value, whatever mix of missing, fitting and foreign
 * values arrives. Most tests drive a LazyColumn and compare its debug text, which shows kind,
 * order and missing elements in one string. The segment test folds prepared columns from left to
 * right, and the last test builds ColumnValues directly for each kind.
 */
#include "kestrix/parser/second_pass/values/columns.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrix::second_pass {
namespace {

// The values are non-zero and differ from the defaults, so a field that was lost or swapped would
// show in the debug text. The two fields left as {} print as None.
SharedList<Sticker> one_sticker() {
  return std::make_shared<const std::vector<Sticker>>(std::vector<Sticker>{{1, "s", 0.25f, 7, 1, 2, {}, {}}});
}

// Each Variant kind pushed as missing, present, missing: the column kind it creates and the
// elements as the debug text shows them (so the missing element of every kind is visible).
TEST(LazyColumn, EveryValueKindCreatesItsColumnWithItsMissingElement) {
  struct Case {
    Variant value;
    ColumnKind kind;
    const char* debug;
  };
  // The u64 case uses 2 to the power 40, which does not fit in 32 bits, so narrowing would change
  // the text. List kinds expect [] for the missing rows, the others None.
  const Case cases[] = {
      {Variant::boolean(true), ColumnKind::Bool, "Bool([None, Some(true), None])"},
      {Variant::u32(7), ColumnKind::U32, "U32([None, Some(7), None])"},
      {Variant::i32(-7), ColumnKind::I32, "I32([None, Some(-7), None])"},
      {Variant::f32(0.5f), ColumnKind::F32, "F32([None, Some(0.5), None])"},
      {Variant::u64(1ull << 40), ColumnKind::U64, "U64([None, Some(1099511627776), None])"},
      {Variant::string("a\"b"), ColumnKind::String, "String([None, Some(\"a\\\"b\"), None])"},
      {Variant::vec_xy(1, 2), ColumnKind::XYVec, "XYVec([None, Some([1.0, 2.0]), None])"},
      {Variant::vec_xyz({1, 2, 3}), ColumnKind::XYZVec, "XYZVec([None, Some([1.0, 2.0, 3.0]), None])"},
      {Variant::of<VariantKind::StringVec>(std::vector<std::string>{"x"}), ColumnKind::StringVec,
       "StringVec([[], [\"x\"], []])"},
      {Variant::of<VariantKind::U32Vec>(std::vector<uint32_t>{3}), ColumnKind::U32Vec, "U32Vec([[], [3], []])"},
      {Variant::of<VariantKind::U64Vec>(std::vector<uint64_t>{4}), ColumnKind::U64Vec, "U64Vec([[], [4], []])"},
      {Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{9}), ColumnKind::U8Vec, "U8Vec([None, Some([9]), None])"},
      {Variant::of<VariantKind::BoolVec>(std::vector<uint8_t>{1, 0}), ColumnKind::BoolVec,
       "BoolVec([None, Some([true, false]), None])"},
      {Variant::of<VariantKind::VecXYZList>(std::vector<Vec3>{{1, 2, 3}}), ColumnKind::VecXYZList,
       "VecXYZList([None, Some([[1.0, 2.0, 3.0]]), None])"},
      {Variant::of<VariantKind::Stickers>(one_sticker()), ColumnKind::Stickers,
       "Stickers([[], [Sticker { slot: 1, name: \"s\", wear: 0.25, id: 7, x: 1.0, y: 2.0, scale: None, rotation: None }], []])"},
      {Variant::of<VariantKind::InventoryWeaponCosmetics>(
           std::make_shared<const std::vector<InventoryWeaponCosmetic>>()),
       ColumnKind::InventoryWeaponCosmetics, "InventoryWeaponCosmetics([[], [], []])"},
      {Variant::of<VariantKind::InputHistory>(std::make_shared<const std::vector<InputHistory>>(1)),
       ColumnKind::InputHistory,
       "InputHistory([[], [InputHistory { view_angles: None, render_tick_count: None, render_tick_fraction: None, "
       "player_tick_count: None, player_tick_fraction: None, cl_interp_fraction: None, sv_interp0: None, "
       "sv_interp1: None, player_interp: None, frame_number: None, target_ent_index: None, shoot_position: None, "
       "target_head_pos_check: None, target_abs_pos_check: None, target_abs_ang_check: None }], []])"},
      {Variant::of<VariantKind::UserCmdSubtickMoves>(std::make_shared<const std::vector<UserCmdSubtickMove>>(1)),
       ColumnKind::UserCmdSubtickMoves,
       "UserCmdSubtickMoves([[], [UserCmdSubtickMove { when: 0.0, button: 0, pressed: false, analog_forward: 0.0, "
       "analog_left: 0.0, pitch_delta: 0.0, yaw_delta: 0.0 }], []])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(variant_kind_name(c.value.kind()));
    LazyColumn column;
    column.push_value(std::nullopt);
    // A missing value alone must not fix the kind; it is only counted so far.
    EXPECT_FALSE(column.has_column());
    // The table is const while push_value takes an rvalue, so a clone is handed over.
    column.push_value(c.value.clone());
    column.push_value(std::nullopt);
    ASSERT_TRUE(column.has_column());
    EXPECT_EQ(column.column()->kind(), c.kind);
    EXPECT_EQ(column.row_count(), 3u);
    // The first row was counted before the column existed. It must have moved into the column, or
    // it would be recorded twice.
    EXPECT_EQ(column.pending_missing(), 0u);
    EXPECT_EQ(column.column()->debug_text(), c.debug);
  }
}

// Three counted rows and one value give four elements, with the value at index 3, its original row
// number.
TEST(LazyColumn, BackFillsTheRowsBeforeTheFirstValue) {
  LazyColumn column;
  for (int i = 0; i < 3; ++i) column.push_value(std::nullopt);
  EXPECT_EQ(column.pending_missing(), 3u);
  column.push_value(Variant::i32(5));
  ASSERT_TRUE(column.has_column());
  const auto& values = column.column()->get<ColumnKind::I32>();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], std::nullopt);
  EXPECT_EQ(values[2], std::nullopt);
  EXPECT_EQ(values[3], 5);
}

// 1000 single rows and one call for 24 give 1024. Both ways of adding missing rows feed the same
// counter, and row_count reports it while no column exists.
TEST(LazyColumn, OnlyMissingValuesMakeNoArray) {
  LazyColumn column;
  for (int i = 0; i < 1000; ++i) column.push_value(std::nullopt);
  column.push_missing(24);
  EXPECT_FALSE(column.has_column());
  EXPECT_EQ(column.pending_missing(), 1024u);
  EXPECT_EQ(column.row_count(), 1024u);
}

TEST(LazyColumn, ForeignKindsKeepTheRowCount) {
  LazyColumn column;
  column.push_value(Variant::u32(1));
  column.push_value(Variant::i32(2));            // another kind: a missing row
  column.push_value(Variant::vec_xyzw({1, 2, 3, 4}));  // no column kind: a missing row
  column.push_value(Variant::u32(3));
  EXPECT_EQ(column.column()->debug_text(), "U32([Some(1), None, None, Some(3)])");

  // On a fresh column the same kind of value must not create storage either, yet its row still
  // counts.
  LazyColumn four_floats;
  four_floats.push_value(Variant::vec_xyzw({1, 2, 3, 4}));
  EXPECT_FALSE(four_floats.has_column());
  EXPECT_EQ(four_floats.row_count(), 1u);
}

TEST(LazyColumn, StringValuesAreInternedIntoASharedStringColumn) {
  LazyColumn column;
  column.push_missing(2);
  // The kind has to be requested before the first text; otherwise that text would create a plain
  // String column. The two rows counted so far are back-filled as missing ids.
  column.column_of_kind(ColumnKind::SharedString);
  for (const char* text : {"b", "a", "b"}) column.push_value(Variant::string(text));
  column.push_value(std::nullopt);
  const auto& dictionary = column.column()->get<ColumnKind::SharedString>();
  // Ids follow first appearance: "b" gets 0, "a" gets 1 and the second "b" reuses 0. Missing rows
  // hold the reserved id, shown as 4294967295 in the debug text below.
  EXPECT_EQ(dictionary.rows(), (std::vector<uint32_t>{kMissingStringId, kMissingStringId, 0, 1, 0, kMissingStringId}));
  ASSERT_EQ(dictionary.value_count(), 2u);
  EXPECT_EQ(dictionary.text(0), "b");
  EXPECT_EQ(column.column()->debug_text(),
            "SharedString(StringDictionary { values: [\"b\", \"a\"], ids: {\"b\": 0, \"a\": 1}, numeric_ids: {}, "
            "rows: [4294967295, 4294967295, 0, 1, 0, 4294967295] })");
}

TEST(LazyColumn, SharedListsAreSharedNotCopied) {
  const SharedList<Sticker> list = one_sticker();
  LazyColumn column;
  column.push_value(std::nullopt);
  column.push_value(Variant::of<VariantKind::Stickers>(list));
  column.push_value(Variant::of<VariantKind::Stickers>(list));
  column.push_value(Variant::of<VariantKind::Stickers>(SharedList<Sticker>{}));  // a null list counts as empty
  const auto& rows = column.column()->get<ColumnKind::Stickers>();
  EXPECT_EQ(rows[0], shared_empty_list<Sticker>());
  // Compares pointers, not contents, so an equal copy of the list would fail.
  EXPECT_EQ(rows[1], list);
  EXPECT_EQ(rows[2], list);
  EXPECT_EQ(rows[3], shared_empty_list<Sticker>());
  // The local variable and rows 1 and 2 hold the three references. A higher count would mean that
  // a further reference was kept somewhere.
  EXPECT_EQ(list.use_count(), 3);
}

// One prop's columns of successive segments folded together.
TEST(LazyColumn, AppendingSegments) {
  // A segment in which the prop was never present: it carries a row count and no column.
  auto kindless = [](uint64_t rows) {
    LazyColumn c;
    c.push_missing(rows);
    return c;
  };
  auto of_values = [](std::initializer_list<std::optional<Variant>> values) {
    LazyColumn c;
    // Elements of an initializer list are const, so each value is copied into a temporary that
    // push_value can take over.
    for (const auto& v : values) c.push_value(std::optional<Variant>(v));
    return c;
  };
  // Sets the dictionary and its rows separately, so a segment can use its ids in an order other
  // than that of first appearance.
  auto shared = [](std::initializer_list<const char*> texts, std::initializer_list<uint32_t> ids) {
    LazyColumn c;
    auto& dictionary = c.column_of_kind(ColumnKind::SharedString).get<ColumnKind::SharedString>();
    // The position in `texts` becomes the id, which the numbers in `ids` refer to.
    for (const char* t : texts) dictionary.intern(t);
    dictionary.rows() = ids;
    return c;
  };
  const auto a = Variant::string("a");
  const auto b = Variant::string("b");
  struct Case {
    const char* name;
    std::vector<LazyColumn> segments;
    const char* debug;  // nullptr: no column
    uint64_t rows;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, std::vector<LazyColumn> segments, const char* debug, uint64_t rows) {
    cases.push_back({name, std::move(segments), debug, rows});
  };
  {
    std::vector<LazyColumn> s;
    // Two counts add up to 30 rows, still without a column.
    s.push_back(kindless(10));
    s.push_back(kindless(20));
    add("two kindless", std::move(s), nullptr, 30);
  }
  {
    std::vector<LazyColumn> s;
    s.push_back(kindless(2));
    // The first column arrives after two counted rows, which go in front of it; the kindless
    // segment after it adds one missing element at the end.
    s.push_back(of_values({Variant::u32(1), std::nullopt}));
    s.push_back(kindless(1));
    add("kindless then values", std::move(s), "U32([None, None, Some(1), None, None])", 5);
  }
  {
    std::vector<LazyColumn> s;
    s.push_back(of_values({a, std::nullopt}));
    // Ids 1, missing, 0 over the texts b, a read as "a", missing, "b". The result stays a String
    // column because the first segment set the kind.
    s.push_back(shared({"b", "a"}, {1, kMissingStringId, 0}));
    add("String then SharedString", std::move(s), "String([Some(\"a\"), None, Some(\"a\"), None, Some(\"b\")])", 5);
  }
  {
    std::vector<LazyColumn> s;
    s.push_back(shared({"b"}, {0}));
    // "a" is new and gets id 1, while "b" is found again as 0, so the rows become 0, 1, missing,
    // 0.
    s.push_back(of_values({a, std::nullopt, b}));
    add("SharedString then String", std::move(s),
        "SharedString(StringDictionary { values: [\"b\", \"a\"], ids: {\"b\": 0, \"a\": 1}, numeric_ids: {}, "
        "rows: [0, 1, 4294967295, 0] })",
        4);
  }
  {
    std::vector<LazyColumn> s;
    s.push_back(shared({"a", "b"}, {0, 1}));
    // The second dictionary gives "b" the id 0 and "c" the id 1. In the joined one they are 1 and
    // 2, so its rows 1, 0, missing turn into 2, 1, missing.
    s.push_back(shared({"b", "c"}, {1, 0, kMissingStringId}));
    add("two dictionaries", std::move(s),
        "SharedString(StringDictionary { values: [\"a\", \"b\", \"c\"], ids: {\"a\": 0, \"b\": 1, \"c\": 2}, "
        "numeric_ids: {}, rows: [0, 1, 2, 1, 4294967295] })",
        5);
  }
  {
    std::vector<LazyColumn> s;
    s.push_back(of_values({Variant::u32(1)}));
    // Both I32 values are lost because kinds are not converted, but their two rows remain.
    s.push_back(of_values({Variant::i32(2), Variant::i32(3)}));
    add("U32 then I32 keeps the rows", std::move(s), "U32([Some(1), None, None])", 3);
  }
  {
    std::vector<LazyColumn> s;
    s.push_back(of_values({Variant::of<VariantKind::StringVec>(std::vector<std::string>{"x"})}));
    // Rows without a kind that follow an existing column become empty lists at once instead of
    // being counted.
    s.push_back(kindless(2));
    s.push_back(of_values({Variant::of<VariantKind::StringVec>(std::vector<std::string>{"y", "z"})}));
    add("list kinds", std::move(s), "StringVec([[\"x\"], [], [], [\"y\", \"z\"]])", 4);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    LazyColumn combined = std::move(c.segments.front());
    // Folds from the left, so the first segment that has a column decides the kind of the result.
    for (size_t i = 1; i < c.segments.size(); ++i) combined.append(std::move(c.segments[i]));
    EXPECT_EQ(combined.row_count(), c.rows);
    if (c.debug == nullptr) {
      EXPECT_FALSE(combined.has_column());
    } else {
      ASSERT_TRUE(combined.has_column());
      EXPECT_EQ(combined.column()->debug_text(), c.debug);
    }
  }
}

TEST(ColumnValues, PushMissingOfEveryKindAddsOneRow) {
  for (int k = 0; k < kColumnKindCount; ++k) {
    const auto kind = static_cast<ColumnKind>(k);
    SCOPED_TRACE(column_kind_name(kind));
    ColumnValues column(kind);
    // Would fail if a kind were built with the wrong alternative, because kind() is read from the
    // storage's index.
    EXPECT_EQ(column.kind(), kind);
    EXPECT_EQ(column.size(), 0u);
    column.push_missing(3);
    EXPECT_EQ(column.size(), 3u);
    // rfind with position 0 only matches at the start of the text. The bracket belongs to the
    // prefix so that "U32" does not also accept "U32Vec".
    EXPECT_EQ(column.debug_text().rfind(std::string(column_kind_name(kind)) + "(", 0), 0u);
  }
}

}  // namespace
}  // namespace kestrix::second_pass
