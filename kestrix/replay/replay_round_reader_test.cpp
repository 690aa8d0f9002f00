// The round reader: opening and range texts (ValueError here), the conversion of every value
// kind, refused kinds, the row-count check, and read failures taking precedence.
#include "kestrix/replay/replay_round_reader.h"

#include <gtest/gtest.h>

#include "kestrix/replay/parquet/testing/parquet_test_files.h"
#include "kestrix/replay/parquet/testing/test_columns.h"
#include "kestrix/replay/testing/round_text.h"
#include "kestrix/replay/testing/scratch_dir.h"

namespace kestrix::replay {
namespace {

using namespace parquet;
using parquet::testing::half_bytes;
using parquet::testing::TestColumn;
using parquet::testing::test_field;
using replay::testing::round_text;
using replay::testing::ScratchDir;
using O = std::optional<parquet::testing::Value>;
using V = std::vector<std::string>;

// Each entry of `groups` is the row count of one row group: {1, 1} puts two rows in two groups,
// and {} writes a file without groups. A failed write is recorded as a test failure and gives
// empty bytes, so the caller's test goes on to fail at reading.
std::vector<uint8_t> file_of(const std::vector<TestColumn>& columns, const std::vector<size_t>& groups) {
  Result<std::vector<uint8_t>> f = parquet::testing::write_file(columns, groups, {});
  EXPECT_TRUE(f.has_value()) << f.error().message;
  return f.has_value() ? *f : std::vector<uint8_t>{};
}

// Only a bad row-group index is a ValueError here; a file that cannot be opened or parsed gives
// DemoParserException. Each message is compared whole.
TEST(ReplayRoundReader, OpeningAndRangeFailures) {
  ScratchDir dir;
  const TestColumn ints{test_field("round_number", PhysicalType::Int32), {O(1), O(2)}, {}};
  dir.write("five.parquet", file_of({ints}, {1, 1}));
  dir.write("empty.parquet", file_of({ints}, {}));
  // Thirteen bytes are enough for a leading magic, a footer length and a trailing magic, so the
  // missing magic is what gets reported, not a short file.
  dir.write("garbage.parquet", {'n', 'o', 't', ' ', 'p', 'a', 'r', 'q', 'u', 'e', 't', '!', '!'});
  // five.parquet has groups 0 and 1, which makes 2 the first index out of range. UINT64_MAX checks
  // that the full 64-bit index is compared and printed, and the file without groups refuses even
  // index 0.
  const struct {
    std::string path;
    uint64_t row_group;
    ReplayErrorType type;
    std::string message;
  } cases[] = {
      {dir.file("missing.parquet"), 0, ReplayErrorType::DemoParserException,
       "open replay parquet failed: No such file or directory"},
      {dir.path().string(), 0, ReplayErrorType::DemoParserException, "open replay parquet failed: Is a directory"},
      {dir.file("garbage.parquet"), 0, ReplayErrorType::DemoParserException,
       "read replay parquet metadata failed: not a parquet file (magic bytes missing)"},
      {dir.file("five.parquet"), 2, ReplayErrorType::ValueError, "row_group 2 is out of range"},
      {dir.file("five.parquet"), UINT64_MAX, ReplayErrorType::ValueError, "row_group 18446744073709551615 is out of range"},
      {dir.file("empty.parquet"), 0, ReplayErrorType::ValueError, "row_group 0 is out of range"},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, as the assertions below are shared by the whole table.
    SCOPED_TRACE(c.message);
    ReplayResult<ReplayRound> r = read_replay_round(c.path, c.row_group);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().type, c.type);
    EXPECT_EQ(r.error().message, c.message);
  }
  // The last valid index still opens, and only that group's row comes back: the value 2, without
  // the 1 from group 0.
  ReplayResult<ReplayRound> second = read_replay_round(dir.file("five.parquet"), 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(round_text(*second), V{"round_number: 2"});
}

// Most columns pair a value with a null, so each kind is seen next to None; i8 and u16 use a
// second number instead.
TEST(ReplayRoundReader, ConvertsEveryReadableKind) {
  ScratchDir dir;
  const auto null = std::nullopt;
  // Unsigned values are written through their signed storage type: -1 as UInt32 must read as
  // 4294967295, and 0x8000000000000001 as 2^63 + 1. The half 0x3E00 has exponent 15 - 15 = 0 and
  // fraction 512/1024, which is 1.5.
  const std::vector<TestColumn> columns = {
      {test_field("u32", PhysicalType::Int32, Annotation::UInt32), {O(-1), null}, {}},
      {test_field("u64", PhysicalType::Int64, Annotation::UInt64), {O(static_cast<int64_t>(0x8000000000000001ull)), null}, {}},
      {test_field("i8", PhysicalType::Int32, Annotation::Int8), {O(-128), O(1)}, {}},
      {test_field("u16", PhysicalType::Int32, Annotation::UInt16), {O(65535), O(0)}, {}},
      {test_field("flag", PhysicalType::Boolean), {O(true), null}, {}},
      {test_field("half", PhysicalType::FixedLenByteArray, Annotation::Float16, Repetition::Optional, {2, 0, 0}),
       {O(half_bytes(0x3E00)), null}, {}},
      {test_field("f", PhysicalType::Float), {O(0.1f), null}, {}},
      {test_field("d", PhysicalType::Double), {O(-2.5), null}, {}},
      {test_field("day", PhysicalType::Int32, Annotation::Date), {O(19000), null}, {}},
      {test_field("t", PhysicalType::Int64, Annotation::TimeMicros), {O(int64_t{3600000000}), null}, {}},
      {test_field("ts", PhysicalType::Int64, Annotation::TimestampMillis), {O(int64_t{-1}), null}, {}},
      {test_field("name", PhysicalType::ByteArray, Annotation::String), {O(std::string("Nova")), null}, {}},
      {test_field("raw", PhysicalType::ByteArray), {O(std::string("\x01z", 2)), null}, {}},
  };
  // Both rows go to group 0, leaving group 1 with the same schema and no rows.
  dir.write("kinds.parquet", file_of(columns, {2, 0}));
  ReplayResult<ReplayRound> r = read_replay_round(dir.file("kinds.parquet"), 0);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // Dates, times and timestamps come out as plain counts, and 0.1f shows the digits of its double
  // widening.
  EXPECT_EQ(round_text(*r), (V{"u32: 4294967295, None", "u64: 9223372036854775809, None", "i8: -128, 1",
                               "u16: 65535, 0", "flag: True, None", "half: 1.5, None", "f: 0.10000000149011612, None",
                               "d: -2.5, None", "day: 19000, None", "t: 3600000000, None", "ts: -1, None",
                               "name: 'Nova', None", "raw: b'\x01z', None"}));
  // The stored kind matters besides the text: a value such as 2^63 + 1 is only right through
  // as_uint, and a byte array without the String annotation must stay Bytes.
  EXPECT_EQ(r->columns[0].kind(0), ReplayCellKind::UInt);
  EXPECT_EQ(r->columns[12].kind(0), ReplayCellKind::Bytes);
  // Names are taken from the first row, so a group without rows yields no names and no columns
  // although the schema has thirteen.
  ReplayResult<ReplayRound> empty = read_replay_round(dir.file("kinds.parquet"), 1);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->names.empty());
  EXPECT_TRUE(empty->columns.empty());
}

// A file of an id column and a nested group {x, y}; the group's chunks are never decoded.
std::vector<uint8_t> nested_group_file() {
  // The schema is a flat list in depth-first order: root, id, pos, x, y. The num_children counts
  // alone tell which elements are nested, so the order must hold.
  std::vector<SchemaElement> schema(5);
  schema[0].name = "schema";
  // Counts direct children only, id and pos; x and y belong to pos.
  schema[0].num_children = 2;
  schema[1].name = "id";
  schema[1].type = PhysicalType::Int32;
  schema[1].repetition = Repetition::Required;
  schema[2].name = "pos";
  schema[2].repetition = Repetition::Optional;
  schema[2].num_children = 2;
  for (int i : {3, 4}) {
    schema[i].name = i == 3 ? "x" : "y";
    schema[i].type = PhysicalType::Int32;
    schema[i].repetition = Repetition::Optional;
  }
  parquet::testing::RawRowGroup group;
  group.num_rows = 1;
  // A required top-level column has no definition levels, so the page is just the four bytes of
  // the value.
  group.chunks.push_back({PhysicalType::Int32, {"id"}, Codec::Uncompressed, 1, false,
                          {parquet::testing::data_page_v1(1, Encoding::Plain, parquet::testing::le32(7))}});
  for (const char* leaf : {"x", "y"}) {
    // Both pos and its leaf are optional, so a present value has definition level 2, and the
    // levels precede the value in the page.
    group.chunks.push_back({PhysicalType::Int32, {"pos", leaf}, Codec::Uncompressed, 1, false,
                            {parquet::testing::data_page_v1(
                                1, Encoding::Plain,
                                parquet::testing::concat({parquet::testing::v1_levels({2}, 2), parquet::testing::le32(1)}))}});
  }
  return parquet::testing::assemble_file(schema, {group});
}

TEST(ReplayRoundReader, RefusesDecimalsAndNestedFields) {
  ScratchDir dir;
  // The unscaled integer 12345 with scale 2 is rendered as 123.45 in the expected message.
  const TestColumn decimal{test_field("price", PhysicalType::Int64, Annotation::Decimal, Repetition::Optional, {0, 10, 2}),
                           {O(int64_t{12345})}, {}};
  dir.write("decimal.parquet", file_of({decimal}, {1}));
  dir.write("group.parquet", nested_group_file());
  ReplayResult<ReplayRound> d = read_replay_round(dir.file("decimal.parquet"), 0);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().type, ReplayErrorType::DemoParserException);
  EXPECT_EQ(d.error().message, "unsupported replay parquet read field: Decimal(123.45)");
  // The id field converts first and the row is then refused at pos, whose message lists its leaves
  // by full path.
  ReplayResult<ReplayRound> g = read_replay_round(dir.file("group.parquet"), 0);
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error().message, "unsupported replay parquet read field: Group(fields: [pos.x, pos.y])");
}

// Feeds hand-made rows straight to ReplayRowsToDict, which allows widths and names to change
// between rows.
TEST(ReplayRoundReader, RowsOfAnotherWidthAreRefused) {
  ReplayRowsToDict dict;
  // The first row fixes the names a and b. Its null in b does not fix a kind, since each cell
  // carries its own.
  const RowField two[] = {{"a", FieldValue::signed_integer(FieldKind::Int, 1)}, {"b", FieldValue::null()}};
  const RowField one[] = {{"a", FieldValue::signed_integer(FieldKind::Int, 2)}};
  ASSERT_TRUE(dict.add_row(two).has_value());
  ReplayStatus s = dict.add_row(one);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message, "inconsistent replay parquet row column count");
  // Later rows are matched by position, not by name.
  ReplayRowsToDict by_position;
  // Same width but other names and kinds: "t" joins column a and false joins column b, and the
  // names z and y are dropped.
  const RowField renamed[] = {{"z", FieldValue::text("t")}, {"y", FieldValue::boolean(false)}};
  ASSERT_TRUE(by_position.add_row(two).has_value());
  ASSERT_TRUE(by_position.add_row(renamed).has_value());
  EXPECT_EQ(round_text(by_position.take()), (V{"a: 1, 't'", "b: None, False"}));
}

// The file is built so that row 0 fails conversion and row 1 fails reading; returning at the first
// failure would report the decimal instead.
TEST(ReplayRoundReader, ReadFailureWinsOverEarlierConversionFailure) {
  // A decimal column (refused from row 0) beside a column whose second page is broken.
  std::vector<SchemaElement> schema(3);
  schema[0].name = "schema";
  schema[0].num_children = 2;
  schema[1].name = "price";
  schema[1].type = PhysicalType::Int32;
  schema[1].repetition = Repetition::Required;
  schema[1].converted_type = ConvertedType::Decimal;
  schema[1].precision = 5;
  schema[1].scale = 1;
  schema[2].name = "n";
  schema[2].type = PhysicalType::Int32;
  schema[2].repetition = Repetition::Required;
  parquet::testing::RawRowGroup group;
  group.num_rows = 2;
  // One page holds one value. Both columns are required, so no level bytes are needed.
  const auto page = [](int32_t v) { return parquet::testing::data_page_v1(1, Encoding::Plain, parquet::testing::le32(static_cast<uint32_t>(v))); };
  // The decimal pages are both readable, so this column can fail only in conversion.
  group.chunks.push_back({PhysicalType::Int32, {"price"}, Codec::Uncompressed, 2, false, {page(15), page(25)}});
  // The first page gives row 0 a good value. The second claims dictionary encoding, but the chunk
  // has no dictionary page, so row 1 cannot be decoded.
  group.chunks.push_back({PhysicalType::Int32, {"n"}, Codec::Uncompressed, 2, false,
                          {page(1), parquet::testing::data_page_v1(1, Encoding::RleDictionary, {0x01, 0x02})}});
  ScratchDir dir;
  dir.write("broken.parquet", parquet::testing::assemble_file(schema, {group}));
  ReplayResult<ReplayRound> r = read_replay_round(dir.file("broken.parquet"), 0);
  ASSERT_FALSE(r.has_value());
  // The text must name column n; the refusal of price, met one row earlier, is discarded.
  EXPECT_EQ(r.error().message, "read replay row group failed: column n: dictionary-coded page without a dictionary page");
}

}  // namespace
}  // namespace kestrix::replay
