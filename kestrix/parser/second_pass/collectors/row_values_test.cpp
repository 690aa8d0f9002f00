// Value equality, the projected-text appends and the tick selection of combined columns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/collectors/entity_projection.h"
#include "kestrix/parser/second_pass/values/value_equality.h"

namespace kestrix::second_pass {
namespace {

// Two values are equal only if their kinds match, whatever the number, and floats follow the usual
// comparison: NaN differs from itself, and 0.0 equals -0.0. The same holds inside vectors and
// sticker lists.
TEST(VariantEquals, KindsAndPayloadsAsTheCollectorsCompareThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto stickers = [](std::vector<Sticker> s) {
    return Variant::of<VariantKind::Stickers>(std::make_shared<const std::vector<Sticker>>(std::move(s)));
  };
  Sticker a{1, "A", 0.5f, 7, 0.0f, 0.0f, std::nullopt, std::nullopt};
  Sticker a_nan = a;
  a_nan.wear = nan;
  struct Case {
    const char* name;
    Variant x, y;
    bool equal;
  };
  const Variant nan_value = Variant::f32(nan);
  // Both sides of the last case are this one value. Comparing only the list pointers would call
  // them equal, although the NaN wear inside makes the contents unequal.
  const Variant shared_nan = stickers({a_nan});
  const Case cases[] = {
      {"U32 1 vs I32 1", Variant::u32(1), Variant::i32(1), false},
      {"U64 1 vs U32 1", Variant::u64(1), Variant::u32(1), false},
      {"equal U32", Variant::u32(7), Variant::u32(7), true},
      {"NaN with itself", nan_value, nan_value, false},
      {"0.0 and -0.0", Variant::f32(0.0f), Variant::f32(-0.0f), true},
      {"VecXYZ differing in z", Variant::vec_xyz({1, 2, 3}), Variant::vec_xyz({1, 2, 4}), false},
      {"VecXYZ with NaN", Variant::vec_xyz({nan, 2, 3}), Variant::vec_xyz({nan, 2, 3}), false},
      {"equal strings", Variant::string("ab"), Variant::string("ab"), true},
      {"prefix string", Variant::string("ab"), Variant::string("abc"), false},
      {"empty U8Vec", Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{}),
       Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{}), true},
      {"stickers by content", stickers({a}), stickers({a}), true},
      {"stickers of other length", stickers({a}), stickers({a, a}), false},
      {"one shared list holding NaN", shared_nan, shared_nan, false},
  };
  for (const Case& c : cases) EXPECT_EQ(variant_equals(c.x, c.y), c.equal) << c.name;
}

// Needs a column that already exists and is a dictionary column; gives the id of each row, not the
// text.
std::vector<uint32_t> rows_of(const LazyColumn& c) { return c.column()->get<ColumnKind::SharedString>().rows(); }

// Missing rows are only counted until a text arrives. The two counted here then become two missing
// ids in front of "Aurora", which gets id 0 as the first text.
TEST(ProjectedText, AnAbsentColumnCountsUntilTheFirstTextAndReusesNumberTexts) {
  LazyColumn names;
  push_text(names, std::nullopt);
  push_text(names, std::nullopt);
  EXPECT_FALSE(names.has_column());
  push_text(names, "Aurora");
  ASSERT_TRUE(names.has_column());
  EXPECT_EQ(rows_of(names), (std::vector<uint32_t>{kMissingStringId, kMissingStringId, 0}));

  LazyColumn colours;
  // Ids follow first appearance: "yellow" 0, "7" 1, "-1" 2, the second 7 reuses 1, and the long id
  // gets 3. Five rows thus share four texts.
  push_text(colours, "yellow");
  push_number_text(colours, NumericKey::narrow(7));
  // A narrow key carries 32 bits that are written as a signed number, so 0xFFFFFFFF becomes "-1".
  // The wide key below is needed for a number that does not fit in 32 bits.
  push_number_text(colours, NumericKey::narrow(static_cast<uint32_t>(-1)));
  push_number_text(colours, NumericKey::narrow(7));
  push_number_text(colours, NumericKey::wide_key(76561197960265729ull));
  const auto& dict = colours.column()->get<ColumnKind::SharedString>();
  EXPECT_EQ(dict.rows(), (std::vector<uint32_t>{0, 1, 2, 1, 3}));
  ASSERT_EQ(dict.value_count(), 4u);
  EXPECT_EQ(dict.text(1), "7");
  EXPECT_EQ(dict.text(2), "-1");
  EXPECT_EQ(dict.text(3), "76561197960265729");
}

// The first value pushed fixes the kind of a column. A String column takes each text as its own
// copy, without a dictionary.
TEST(ProjectedText, StringAndOtherKindColumnsKeepOneEntryPerRow) {
  LazyColumn owned;
  owned.push_value(Variant::string("made elsewhere"));
  push_text(owned, "copy");
  push_number_text(owned, NumericKey::wide_key(42));
  push_text(owned, std::nullopt);
  EXPECT_EQ(owned.column()->get<ColumnKind::String>(),
            (std::vector<std::optional<std::string>>{"made elsewhere", "copy", "42", std::nullopt}));

  // A number column cannot hold a text, so each text becomes a missing entry. The row is still
  // counted: four pushes leave four entries, which keeps the column level with its neighbours.
  LazyColumn numbers;
  numbers.push_value(Variant::u32(3));
  push_text(numbers, "text");
  push_number_text(numbers, NumericKey::narrow(1));
  push_text(numbers, std::nullopt);
  EXPECT_EQ(numbers.column()->get<ColumnKind::U32>(),
            (std::vector<std::optional<uint32_t>>{3, std::nullopt, std::nullopt, std::nullopt}));
}

// Column 1 holds the row's own index, so a selection shows directly which rows were kept. Column 2
// gets only missing rows and so stays without storage. An empty tick becomes a missing entry in
// the tick column.
PropColumns tick_columns(std::vector<std::optional<int32_t>> ticks) {
  PropColumns columns;
  for (const auto& t : ticks) columns[first_pass::kTickPropId].push_value(t ? std::optional(Variant::i32(*t)) : std::nullopt);
  const size_t n = ticks.size();
  for (size_t i = 0; i < n; ++i) {
    columns[1].push_value(Variant::u32(static_cast<uint32_t>(i)));
    columns[2].push_missing();
  }
  // Column 3 a dictionary column: "other" id 0, "three" id 1, every other row missing.
  LazyColumn shared;
  // The kind is set before the first push, because a string pushed into a fresh column would make
  // it a String column. With six rows the ids are 0, missing, 1, missing, 0, missing.
  shared.column_of_kind(ColumnKind::SharedString);
  for (size_t i = 0; i < n; ++i) shared.push_value(i % 2 == 0 ? std::optional(Variant::string(i == 2 ? "three" : "other")) : std::nullopt);
  columns[3] = std::move(shared);
  return columns;
}

// An empty optional means that the input can be used as it is. For ticks 99, 100, 100, 150, 200
// and one missing, wanting 100 and 200 keeps rows 1, 2 and 4. Order and repeats in the wanted list
// change nothing, and a row without a tick is not selected.
TEST(TickSelection, KeepsTheRowsOfWantedTicksInRowOrder) {
  const PropColumns columns = tick_columns({99, 100, 100, 150, 200, std::nullopt});
  EXPECT_FALSE(filter_columns_by_ticks({}, columns).has_value()) << "no ticks wanted: every row stays";
  struct Case {
    std::vector<int32_t> wanted;
    std::vector<uint32_t> rows;
  };
  for (const Case& c : {Case{{100, 200}, {1, 2, 4}}, Case{{200, 100, 100}, {1, 2, 4}}, Case{{300}, {}},
                        Case{{99, 300}, {0}}}) {
    auto selected = filter_columns_by_ticks(c.wanted, columns);
    ASSERT_TRUE(selected.has_value());
    ASSERT_EQ(selected->size(), columns.size());
    std::vector<std::optional<uint32_t>> expected(c.rows.begin(), c.rows.end());
    // With no rows kept only the count is compared, so the test does not depend on whether column
    // 1 still has typed storage.
    if (expected.empty()) {
      EXPECT_EQ(selected->at(1).row_count(), 0u);
    } else {
      EXPECT_EQ(selected->at(1).column()->get<ColumnKind::U32>(), expected);
    }
    EXPECT_FALSE(selected->at(2).has_column()) << "an absent column stays absent";
    EXPECT_EQ(selected->at(2).pending_missing(), c.rows.size());
    EXPECT_EQ(selected->at(3).row_count(), c.rows.size());
  }
  // The dictionary keeps every text; the rows keep their ids.
  const auto selected = filter_columns_by_ticks({100}, columns);
  // Tick 100 keeps rows 1 and 2, which hold missing and id 1. "other" stays in the dictionary
  // although neither row uses it; dropping it would mean renumbering "three".
  const auto& dict = selected->at(3).column()->get<ColumnKind::SharedString>();
  EXPECT_EQ(dict.value_count(), 2u);
  EXPECT_EQ(dict.rows(), (std::vector<uint32_t>{kMissingStringId, 1}));
}

// All ticks present (5, 7 and -3) are wanted, so nothing has to be copied and the optional is
// empty. The unused 9 and the repeated 7 do not alter that.
TEST(TickSelection, KeepsTheColumnsWhenEveryRowIsWanted) {
  const PropColumns columns = tick_columns({5, 5, 7, -3});
  EXPECT_FALSE(filter_columns_by_ticks({7, -3, 5, 9, 7}, columns).has_value());
  // A long descending list of every odd tick but 5.
  std::vector<int32_t> wanted;
  // The list has 99999 entries against four rows. Both rows at tick 5 go, while 7 and -3 are odd
  // and listed, so rows 2 and 3 remain.
  for (int32_t t = 99999; t > -100000; t -= 2)
    if (t != 5) wanted.push_back(t);
  const auto selected = filter_columns_by_ticks(wanted, columns);
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(selected->at(1).column()->get<ColumnKind::U32>(), (std::vector<std::optional<uint32_t>>{2, 3}));
}

TEST(TickSelection, TickSetsNarrowAndWide) {
  // A narrow span is held as a bitmap, one over 2^28 ticks wide as the sorted ticks.
  const std::vector<int32_t> narrow = {7, -3, 7, 1000};
  // The distance between the two ends is 4294967295, more than an int32_t can hold, so the span
  // has to be worked out in a wider type.
  const std::vector<int32_t> wide = {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max()};
  const TickSet a(narrow), b(wide), none;
  // The repeated 7 counts once.
  EXPECT_EQ(a.size(), 3u);
  EXPECT_TRUE(none.empty());
  for (int32_t t : {-3, 7, 1000}) EXPECT_TRUE(a.contains(t)) << t;
  // Probes just outside both ends (-4 and 1001), right beside held ticks (-2, 8 and 999), and far
  // below the span.
  for (int32_t t : {-4, -2, 0, 8, 999, 1001, std::numeric_limits<int32_t>::min()}) EXPECT_FALSE(a.contains(t)) << t;
  for (int32_t t : wide) EXPECT_TRUE(b.contains(t)) << t;
  for (int32_t t : {-1, 1, 1000}) EXPECT_FALSE(b.contains(t)) << t;
  EXPECT_FALSE(none.contains(0));
}

// Without usable ticks the result is a selection of zero rows, not the empty optional, which would
// tell the caller to keep every row.
TEST(TickSelection, WithoutAnI32TickColumnNoRowIsSelected) {
  PropColumns columns;
  columns[1].push_value(Variant::u32(5));
  auto none = filter_columns_by_ticks({5}, columns);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->at(1).row_count(), 0u);
  // The number is the wanted 5, but stored as U32; the kind of the column decides, not the value.
  columns[first_pass::kTickPropId].push_value(Variant::u32(5));
  none = filter_columns_by_ticks({5}, columns);
  EXPECT_EQ(none->at(1).row_count(), 0u) << "a tick column of another kind selects nothing";
}

}  // namespace
}  // namespace kestrix::second_pass

#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

// One row through push_projected_string: the column's texts afterwards, or "declined".
std::string projected(const SecondPassParser& parser, uint8_t projection, uint32_t prop_id, const PlayerRecord& record,
                      const ProjectionEntities& entities) {
  LazyColumn column;
  // Three outcomes are kept apart: a refusal, which returns false; a missing row that was only
  // counted, shown with its count; and a text or missing id in a dictionary column.
  if (!push_projected_string(parser, projection, prop_id, record, entities, column)) return "declined";
  if (!column.has_column()) return "missing (" + std::to_string(column.pending_missing()) + ")";
  const auto& dict = column.column()->get<ColumnKind::SharedString>();
  return dict.rows().at(0) == kMissingStringId ? "missing" : std::string(dict.text(dict.rows()[0]));
}

TEST(ProjectedText, EachProjectionTakesItsTextFromItsEntity) {
  const kestrix::testing::PreparedParse prepared(vantora::testing::small_match());
  const SecondPassParser parser = prepared.parser();
  constexpr uint32_t kProp = 4242;
  // The entity holds a single prop, so a projection that looks under another id finds nothing.
  auto entity_with = [](uint32_t id, Variant v) {
    EntityRecord e;
    e.kind = EntityKind::Other;
    e.props.insert(id, std::move(v));
    return e;
  };
  const EntityRecord crosshair = entity_with(kProp, Variant::string("CSGO-abc"));
  const EntityRecord not_text = entity_with(kProp, Variant::u32(3));
  const EntityRecord colour_2 = entity_with(kProp, Variant::i32(2));
  const EntityRecord colour_7 = entity_with(kProp, Variant::i32(7));
  const EntityRecord colour_minus = entity_with(kProp, Variant::i32(-1));
  // Finish values are stored under kWeaponAttributeValueBase, while the test still passes kProp.
  // Projection 7 therefore has to read that fixed id and not the prop id it is given.
  const EntityRecord paint_44 = entity_with(first_pass::kWeaponAttributeValueBase, Variant::f32(44.0f));
  const EntityRecord paint_half = entity_with(first_pass::kWeaponAttributeValueBase, Variant::f32(44.5f));
  const EntityRecord paint_negative = entity_with(first_pass::kWeaponAttributeValueBase, Variant::f32(-1.0f));
  const PlayerRecord named{1, std::string("Aurora"), 100, 1, 2};
  const PlayerRecord unnamed{1, std::nullopt, 100, 1, 2};
  // Taken from the table, so the test follows the table's spelling; id 44 has to be listed there.
  const std::string paint_name(*id_names::lookup_id_name(id_names::kPaintKitNames, 44));
  struct Case {
    const char* name;
    uint8_t projection;
    const PlayerRecord& record;
    ProjectionEntities entities;
    std::string expected;
  };
  // The entity pointers stand in the order controller, team, weapon. For the crosshair code and
  // the custom weapon name, a value that is not a text is declined, while a colour of the wrong
  // kind or a finish that is not a listed whole number is accepted as a missing row. A colour
  // number without a name, such as 7 or -1, is written as digits.
  const Case cases[] = {
      {"name", 0, named, {}, "Aurora"},
      {"no name", 0, unnamed, {}, "missing (1)"},
      {"crosshair codes", 1, named, {&crosshair, nullptr, nullptr}, "CSGO-abc"},
      {"crosshair codes not a text", 1, named, {&not_text, nullptr, nullptr}, "declined"},
      {"no controller", 1, named, {}, "missing (1)"},
      {"team name", 2, named, {nullptr, &crosshair, nullptr}, "CSGO-abc"},
      {"custom weapon name not a text", 3, named, {nullptr, nullptr, &not_text}, "declined"},
      {"teammate colour 2", 5, named, {&colour_2, nullptr, nullptr}, "yellow"},
      {"teammate colour 7", 5, named, {&colour_7, nullptr, nullptr}, "7"},
      {"teammate colour -1", 5, named, {&colour_minus, nullptr, nullptr}, "-1"},
      {"teammate colour of another kind", 5, named, {&not_text, nullptr, nullptr}, "missing (1)"},
      {"finish 44.0", 7, named, {nullptr, nullptr, &paint_44}, paint_name},
      {"finish 44.5", 7, named, {nullptr, nullptr, &paint_half}, "missing (1)"},
      {"finish -1.0", 7, named, {nullptr, nullptr, &paint_negative}, "missing (1)"},
      {"owner without the id halves", 8, named, {nullptr, nullptr, &paint_44}, "missing (1)"},
      {"agent: the item collectors' path", 4, named, {}, "declined"},
      {"not projected", kNotProjected, named, {}, "declined"},
  };
  for (const Case& c : cases) EXPECT_EQ(projected(parser, c.projection, kProp, c.record, c.entities), c.expected) << c.name;
}

}  // namespace
}  // namespace kestrix::second_pass
