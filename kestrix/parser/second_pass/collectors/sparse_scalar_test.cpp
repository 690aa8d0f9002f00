// The sparse scalar store: which props get a column, the change streams the writer keeps, and
// the columns the streams expand into through the row maps.
#include "kestrix/parser/second_pass/collectors/sparse_scalar.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kestrix/parser/internal_error.h"

namespace kestrix::second_pass {
namespace {

using first_pass::PropCategory;
using first_pass::PropInfo;

PropInfo info(uint32_t id, PropCategory category, std::string name = "p") {
  PropInfo p;
  p.prop_name = std::move(name);
  p.prop_friendly_name = p.prop_name;
  p.prop_id = id;
  p.prop_category = category;
  return p;
}

// A field tree made by hand, laid out as a class's table: a node's children side by side.
struct Tree {
  // The node's `first` and `count` stay at their defaults until lay_out gives the children a place
  // in the table.
  FieldNode node;
  std::vector<Tree> children;
};

Tree value(uint32_t id, DecoderKind decoder, bool should_parse = true) {
  FieldNode n;
  n.kind = FieldNodeKind::Value;
  n.prop_id = id;
  n.decoder_kind = decoder;
  n.has_leaf = true;
  n.should_parse = should_parse;
  return {n, {}};
}

Tree holding(FieldNodeKind kind, std::vector<Tree> children) {
  FieldNode n;
  n.kind = kind;
  return {n, std::move(children)};
}
Tree vector_of(Tree element) { return holding(FieldNodeKind::Vector, {std::move(element)}); }
Tree pointer_to(std::vector<Tree> fields) { return holding(FieldNodeKind::Pointer, std::move(fields)); }

// Reserves the block for all siblings before descending, so they stay adjacent and their
// descendants land behind them. For a value and a vector of one value in an empty table, the
// siblings take 0 and 1, the element takes 2, and the vector gets first 2 and count 1.
uint32_t lay_out(ClassNodes& table, const std::vector<Tree>& list) {
  const auto first = static_cast<uint32_t>(table.nodes.size());
  table.nodes.resize(table.nodes.size() + list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // Filled in as a local copy and stored by index afterwards, because the recursive call resizes
    // table.nodes and would invalidate a reference into it.
    FieldNode n = list[i].node;
    if (!list[i].children.empty()) {
      n.first = lay_out(table, list[i].children);
      n.count = static_cast<uint32_t>(list[i].children.size());
    }
    table.nodes[first + i] = n;
  }
  return first;
}

first_pass::ClassRecord class_of(const std::vector<Tree>& fields) {
  first_pass::ClassRecord c;
  c.nodes.top_count = static_cast<uint32_t>(fields.size());
  c.nodes.top_first = lay_out(c.nodes, fields);
  return c;
}

// Covers both halves of the plan: kinds merged over two classes, and the fixed user-command kinds
// with an absent and with a disagreeing field.
TEST(SparsePlan, KindsComeFromTheDecodersOfTopLevelFieldsThatAgree) {
  const std::vector<PropInfo> infos = {
      info(1001, PropCategory::Pawn),        // U32 in both classes
      info(1002, PropCategory::Pawn),        // Unsigned in one class, Signed in the other
      info(1003, PropCategory::Controller),  // only inside a vector
      info(1004, PropCategory::Team),        // the parse does not keep the field
      info(1005, PropCategory::Rules),       // F32 behind a pointer
      info(1006, PropCategory::Other),       // a string
      info(1007, PropCategory::Custom),      // custom props never get a column
      info(100000022, PropCategory::Pawn),   // usercmd_viewangle_x: fixed F32, no field needed
      info(100000029, PropCategory::Pawn),   // usercmd_buttonstate_1: no fixed kind, no field
      info(100000039, PropCategory::Pawn),   // usercmd_left_hand_desired: fixed Bool, field disagrees
      info(1008, PropCategory::Pawn),        // Signed
  };
  first_pass::ClassTable classes;
  classes.push_back(class_of({value(1001, DecoderKind::UnsignedDecoder), value(1002, DecoderKind::UnsignedDecoder),
                              vector_of(value(1003, DecoderKind::UnsignedDecoder)),
                              value(1004, DecoderKind::BooleanDecoder, false),
                              pointer_to({value(1005, DecoderKind::NoscaleDecoder)}),
                              value(1006, DecoderKind::StringDecoder), value(1007, DecoderKind::UnsignedDecoder)}));
  classes.push_back(class_of({value(1001, DecoderKind::BaseDecoder), value(1002, DecoderKind::SignedDecoder),
                              value(100000039, DecoderKind::UnsignedDecoder), value(1008, DecoderKind::SignedDecoder)}));
  // The first number is the position in `infos`. Id 1001 stays because Unsigned and Base both give
  // U32, while 1002 merges U32 with I32 and drops out.
  const std::vector<SparseColumn> expected = {
      {0, kRowMapPawn, ScalarKind::U32},
      {4, kRowMapRules, ScalarKind::F32},
      {7, kRowMapPawn, ScalarKind::F32},
      {10, kRowMapPawn, ScalarKind::I32},
  };
  EXPECT_EQ(plan_scalar_columns(infos, classes), expected);
}

// One pawn prop (id 1001, U32) and one controller prop (id 100000025, F32, in the window).
struct Store {
  // The third id lies above both the dense limit and the window, so the three props take the three
  // different lookup paths.
  std::vector<PropInfo> infos = {info(1001, PropCategory::Pawn), info(100000025, PropCategory::Controller),
                                 info(200000001, PropCategory::Pawn)};
  // Reads `infos`, which therefore has to be declared before this member.
  SparseScalarColumns columns{{{0, kRowMapPawn, ScalarKind::U32},
                               {1, kRowMapController, ScalarKind::F32},
                               {2, kRowMapPawn, ScalarKind::I32}},
                              infos};
  // Starts a row of entity `pawn` (and of `controller`, or none).
  void row(int32_t pawn, std::optional<int32_t> controller = std::nullopt) {
    // entity_row allocates a slot even for an entity that never had a value. Both maps grow by one
    // per row, which keeps them the same length as row_count.
    columns.row_map(kRowMapPawn).push_back(columns.entity_row(pawn));
    columns.row_map(kRowMapController).push_back(controller ? columns.entity_row(*controller) : kNoSlot);
  }
  // Brings the row count to n, so that the next write is stamped with row n. Does nothing when
  // that many rows exist already.
  void rows_until(uint64_t n, int32_t pawn) {
    while (columns.row_count() < n) row(pawn);
  }
};

TEST(SparseStore, LooksColumnsUpByDenseWindowAndHashedIds) {
  Store s;
  EXPECT_EQ(s.columns.column_of(1001), 0u);
  EXPECT_EQ(s.columns.column_of(100000025), 1u);
  EXPECT_EQ(s.columns.column_of(200000001), 2u);
  // Ids 0 and 1000 are unused entries of the dense table and 1002 lies just past its end.
  // 100000022 and 100001045 are the first and last ids of the window, at offsets 0 and 1023, and
  // 200000002 misses in the hash map.
  for (uint32_t id : {0u, 1000u, 1002u, 100000022u, 100001045u, 200000002u}) EXPECT_EQ(s.columns.column_of(id), kNoColumn) << id;
  EXPECT_TRUE(s.columns.uses_row_map(kRowMapController));
  EXPECT_FALSE(s.columns.uses_row_map(kRowMapTeam));
  EXPECT_TRUE(s.columns.covers(2));
}

TEST(SparseStore, StreamsKeepOneChangePerRowAndOnlyChanges) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // (row, value)
    std::vector<SparseChange> stream;
  };
  // In the first case the 5 at row 11 equals the last change and adds nothing, so the 7 is
  // appended as row 11's only change. In the last case the 5 replaces the 9 in place, leaving two
  // pairs with equal values.
  const Case cases[] = {
      {"same value then a second write in one row", {{10, 5}, {11, 5}, {11, 7}}, {{10, 5}, {11, 7}}},
      {"value written back", {{10, 5}, {11, 9}, {12, 5}}, {{10, 5}, {11, 9}, {12, 5}}},
      {"repeat adds nothing", {{10, 5}, {12, 5}}, {{10, 5}}},
      {"same-row overwrite keeps the pair", {{10, 5}, {11, 9}, {11, 5}}, {{10, 5}, {11, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    for (const auto& [row, v] : c.writes) {
      s.rows_until(row, 7);
      s.columns.write(7, 1001, Variant::u32(v));
    }
    // Entity 7 already has its slot from the writes, so entity_row only looks it up here.
    EXPECT_EQ(s.columns.stream(s.columns.entity_row(7), 0), c.stream);
  }
}

TEST(SparseStore, WritesOfUnplannedIdsAreIgnoredAndAWrongKindIsAnInternalError) {
  Store s;
  // The unknown id is dropped before the kind check and before a slot is allocated, so the string
  // does not throw and no streams appear.
  s.columns.write(3, 1002, Variant::string("x"));
  EXPECT_EQ(s.columns.stream_count(), 0u);
  try {
    s.columns.write(3, 1001, Variant::i32(1));
    FAIL() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "eligible scalar decoder changed its output type");
  }
}

// Turns an absent column into as many empty values as it counts, so that both forms compare
// against the same kind of list.
std::vector<std::optional<uint32_t>> u32_rows(const LazyColumn& c) {
  if (!c.column()) return std::vector<std::optional<uint32_t>>(c.pending_missing());
  return c.column()->get<ColumnKind::U32>();
}

TEST(SparseStore, ColumnsExpandThroughTheRowMaps) {
  Store s;
  // Pawn 7 gets 10 before its first row, 20 at row 5 and 10 again at row 9; pawn 8 has rows
  // but never a value.
  s.columns.write(7, 1001, Variant::u32(10));
  // Each write comes before its row is appended and is stamped with that row, giving pawn 7 the
  // changes (0, 10), (5, 20) and (9, 10). Row 5 itself belongs to pawn 8, so the 20 first shows at
  // row 6.
  for (int r = 0; r < 12; ++r) {
    if (r == 5) s.columns.write(7, 1001, Variant::u32(20));
    if (r == 9) s.columns.write(7, 1001, Variant::u32(10));
    s.row(r % 3 == 2 ? 8 : 7, r % 2 == 0 ? std::optional<int32_t>(1) : std::nullopt);
  }
  using O = std::optional<uint32_t>;
  EXPECT_EQ(u32_rows(s.columns.materialize(0)),
            (std::vector<O>{10, 10, {}, 10, 10, {}, 20, 20, {}, 10, 10, {}}));
  // A controller written once: rows without a controller are missing.
  EXPECT_FALSE(s.columns.materialize(1).column().has_value());
  EXPECT_EQ(s.columns.materialize(1).pending_missing(), 12u) << "no change at all: absent, every row counted";
  // Twelve rows exist, so this change is stamped 12 and is not carried back to earlier rows of
  // controller 1. Row 13 has no controller and stays missing although the value still holds.
  s.columns.write(1, 100000025, Variant::f32(2.5f));
  s.row(7, 1);
  s.row(7);
  const LazyColumn controller = s.columns.materialize(1);
  ASSERT_TRUE(controller.column().has_value());
  const auto& f = controller.column()->get<ColumnKind::F32>();
  ASSERT_EQ(f.size(), 14u);
  EXPECT_EQ(f[11], std::nullopt);
  EXPECT_EQ(f[12], 2.5f);
  EXPECT_EQ(f[13], std::nullopt);
}

// The same index gets slot 0 before forget_entity and slot 1 after it. Row 2 reads slot 1, which
// has no value for id 1001, so the old 1 must not carry over.
TEST(SparseStore, AReusedEntityIndexStartsFreshStreams) {
  Store s;
  s.columns.write(7, 1001, Variant::u32(1));
  s.row(7);
  s.row(7);
  s.columns.forget_entity(7);  // deleted, then created again
  // This write allocates the new slot, before the row that uses it is appended.
  s.columns.write(7, 200000001, Variant::i32(-4));
  s.row(7);
  EXPECT_EQ(s.columns.slot_count(), 2u);
  EXPECT_EQ(u32_rows(s.columns.materialize(0)), (std::vector<std::optional<uint32_t>>{1, 1, std::nullopt}));
  const LazyColumn i = s.columns.materialize(2);
  ASSERT_TRUE(i.column().has_value());
  EXPECT_EQ(i.column()->get<ColumnKind::I32>(), (std::vector<std::optional<int32_t>>{std::nullopt, std::nullopt, -4}));
}

TEST(SparseSwitch, OnlyASingleZeroDisablesTheColumns) {
  const char* saved = std::getenv("TERVANDOLO_SPARSE_COLUMNS");
  // Copied before the first setenv, because changing the environment can invalidate the pointer
  // getenv returned. `saved` is used afterwards only to tell a set variable from an unset one.
  const std::string restore = saved ? saved : "";
  struct Case {
    const char* value;
    bool disabled;
  };
  for (const Case& c : {Case{"0", true}, Case{"00", false}, Case{"", false}, Case{"off", false}}) {
    setenv("TERVANDOLO_SPARSE_COLUMNS", c.value, 1);
    EXPECT_EQ(sparse_columns_disabled(), c.disabled) << '"' << c.value << '"';
  }
  // The unset case needs its own check, since the table can only express values that are set.
  unsetenv("TERVANDOLO_SPARSE_COLUMNS");
  EXPECT_FALSE(sparse_columns_disabled());
  if (saved) setenv("TERVANDOLO_SPARSE_COLUMNS", restore.c_str(), 1);
}

}  // namespace
}  // namespace kestrix::second_pass
