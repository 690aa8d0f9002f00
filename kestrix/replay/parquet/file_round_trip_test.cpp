// Files written by our writer and read back by our reader, value for value, over every
// physical type and annotation, codecs, page splits, dictionary on and off, several row
// groups (one of them empty), columns filled side by side and the dictionary's fall-back to
// PLAIN (before and after pages were finished).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/parquet/file_writer.h"
#include "kestrix/replay/parquet/testing/parquet_test_files.h"
#include "kestrix/replay/parquet/testing/test_columns.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"

namespace kestrix::replay::parquet {
namespace {

using testing::half_bytes;
using testing::TestColumn;
using testing::Value;

// Fields are nullable unless a test says otherwise. The options are given as length, precision,
// scale: {2, 0, 0} is a two-byte fixed array and {0, 10, 2} a decimal of ten digits, two of them
// after the point.
Field field(std::string name, PhysicalType type, Annotation annotation = Annotation::None,
            Repetition repetition = Repetition::Optional, FieldOptions options = {}) {
  return testing::test_field(std::move(name), type, annotation, repetition, options);
}

std::vector<uint8_t> write_or_fail(const std::vector<TestColumn>& cols, const std::vector<size_t>& groups,
                                const WriterSettings& settings, size_t batch_rows = 0) {
  // The ASSERT_ macros cannot be used in a function that returns a value, so a failed write is
  // recorded with EXPECT_TRUE and yields an empty vector. Opening that then fails in the caller
  // too, as it is shorter than the 12-byte minimum.
  Result<std::vector<uint8_t>> file = testing::write_file(cols, groups, settings, batch_rows);
  EXPECT_TRUE(file.has_value()) << file.error().message;
  return file.has_value() ? *file : std::vector<uint8_t>{};
}

// The columns and their expected readings; 12 rows, written as row groups of 5, 0 and 7.
std::vector<TestColumn> all_kinds() {
  using O = std::optional<Value>;
  const O null = std::nullopt;
  std::vector<TestColumn> cols;
  // Values and expected texts are parallel lists and must both have 12 entries, since the
  // round-trip test indexes the texts by a row number that runs on across the groups. Rows 0 to 4
  // land in the first group and rows 5 to 11 in the third.
  auto add = [&](Field f, std::vector<O> values, std::vector<std::string> expected) {
    cols.push_back({std::move(f), std::move(values), std::move(expected)});
  };
  add(field("flag", PhysicalType::Boolean),
      {O(true), O(false), null, O(true), O(true), O(false), O(false), null, O(true), O(true), O(true), O(false)},
      {"Bool(true)", "Bool(false)", "Null", "Bool(true)", "Bool(true)", "Bool(false)", "Bool(false)", "Null",
       "Bool(true)", "Bool(true)", "Bool(true)", "Bool(false)"});
  // The minimum comes from numeric_limits because 2147483648 does not fit an int, so the negated
  // literal would have a wider type than the column's values. The six sevens form one run inside
  // the last group, followed by a null.
  add(field("i32", PhysicalType::Int32),
      {O(0), O(-1), null, O(2147483647), O(std::numeric_limits<int32_t>::min()), O(7), O(7), O(7), O(7), O(7), O(7),
       null},
      {"Int(0)", "Int(-1)", "Null", "Int(2147483647)", "Int(-2147483648)", "Int(7)", "Int(7)", "Int(7)", "Int(7)",
       "Int(7)", "Int(7)", "Null"});
  // The one Required column, so it must have no nulls. Each non-empty group sees a single distinct
  // value, 1 in the first and 3 in the last.
  add(field("round", PhysicalType::Int32, Annotation::None, Repetition::Required),
      {O(1), O(1), O(1), O(1), O(1), O(3), O(3), O(3), O(3), O(3), O(3), O(3)},
      {"Int(1)", "Int(1)", "Int(1)", "Int(1)", "Int(1)", "Int(3)", "Int(3)", "Int(3)", "Int(3)", "Int(3)", "Int(3)",
       "Int(3)"});
  // Unsigned values are handed over as the signed integer with the same bits: -1 has to read back
  // as 4294967295 and -2 as 4294967294, not as negative numbers.
  add(field("u32", PhysicalType::Int32, Annotation::UInt32),
      {O(-1), O(0), O(1), null, O(-2), O(5), O(5), O(5), O(5), O(5), O(5), O(5)},
      {"UInt(4294967295)", "UInt(0)", "UInt(1)", "Null", "UInt(4294967294)", "UInt(5)", "UInt(5)", "UInt(5)",
       "UInt(5)", "UInt(5)", "UInt(5)", "UInt(5)"});
  // 0x8000000000000001 is 2^63 + 1, beyond the signed range. 76561198000000001 is odd and above
  // 2^53, so a detour through a double would change its last digit. Rows 5 to 10 are null, which
  // gives small page limits pages without a single value.
  add(field("u64", PhysicalType::Int64, Annotation::UInt64),
      {O(int64_t{-1}), O(static_cast<int64_t>(0x8000000000000001ull)), null, O(int64_t{76561198000000001}), null,
       null, null, null, null, null, null, O(int64_t{0})},
      {"ULong(18446744073709551615)", "ULong(9223372036854775809)", "Null", "ULong(76561198000000001)", "Null",
       "Null", "Null", "Null", "Null", "Null", "Null", "ULong(0)"});
  // Covers values that are easily lost: the sign of negative zero, infinity, and the smallest
  // subnormal, which prints as 1e-45. The texts are the shortest ones that identify the float,
  // hence 0.1 and not a longer expansion.
  add(field("f32", PhysicalType::Float),
      {O(1.5f), O(-0.0f), O(std::numeric_limits<float>::infinity()), null, O(3.25f), O(1.5f), O(1.5f), O(1.5f),
       O(1.5f), O(1.5f), O(1e-45f), O(0.1f)},
      {"Float(1.5)", "Float(-0)", "Float(inf)", "Null", "Float(3.25)", "Float(1.5)", "Float(1.5)", "Float(1.5)",
       "Float(1.5)", "Float(1.5)", "Float(1e-45)", "Float(0.1)"});
  add(field("f64", PhysicalType::Double),
      {O(0.1), O(2.0), null, O(-1e300), O(0.1), O(0.1), O(0.1), O(0.1), O(0.1), O(0.1), O(0.1), O(0.1)},
      {"Double(0.1)", "Double(2)", "Null", "Double(-1e+300)", "Double(0.1)", "Double(0.1)", "Double(0.1)",
       "Double(0.1)", "Double(0.1)", "Double(0.1)", "Double(0.1)", "Double(0.1)"});
  add(field("name", PhysicalType::ByteArray, Annotation::String),
      {O(std::string("Nova")), O(std::string("")), null, O(std::string("\xC3\xA9 \"q\"")), O(std::string("Nova")),
       O(std::string("a\nb")), O(std::string("Nova")), O(std::string("Nova")), null, O(std::string("x")),
       O(std::string("y")), O(std::string("z"))},
      {"Str(\"Nova\")", "Str(\"\")", "Null", "Str(\"\xC3\xA9 \\\"q\\\"\")", "Str(\"Nova\")", "Str(\"a\\u000ab\")",
       "Str(\"Nova\")", "Str(\"Nova\")", "Null", "Str(\"x\")", "Str(\"y\")", "Str(\"z\")"});
  // Same physical type as the column before, but without the annotation it reads as a list of byte
  // numbers instead of text. Ten nulls lie between the two values, and the last is an empty array,
  // not a null.
  add(field("blob", PhysicalType::ByteArray),
      {O(std::string("\x01\xFF", 2)), null, null, null, null, null, null, null, null, null, null,
       O(std::string(""))},
      {"Bytes([1, 255])", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Bytes([])"});
  // Both ends of the signed 8-bit range, carried in INT32 values.
  add(field("i8", PhysicalType::Int32, Annotation::Int8),
      {O(-128), O(127), null, O(0), O(1), O(1), O(1), O(1), O(1), O(1), O(1), O(1)},
      {"Byte(-128)", "Byte(127)", "Null", "Byte(0)", "Byte(1)", "Byte(1)", "Byte(1)", "Byte(1)", "Byte(1)", "Byte(1)",
       "Byte(1)", "Byte(1)"});
  add(field("u16", PhysicalType::Int32, Annotation::UInt16),
      {O(65535), O(0), null, O(2), O(2), O(2), O(2), O(2), O(2), O(2), O(2), O(2)},
      {"UShort(65535)", "UShort(0)", "Null", "UShort(2)", "UShort(2)", "UShort(2)", "UShort(2)", "UShort(2)",
       "UShort(2)", "UShort(2)", "UShort(2)", "UShort(2)"});
  // A date is a count of days from 1970-01-01, so -1 is the day before it; the reading keeps the
  // number and does not format a calendar date.
  add(field("day", PhysicalType::Int32, Annotation::Date),
      {O(19000), O(-1), null, O(0), O(0), O(0), O(0), O(0), O(0), O(0), O(0), O(0)},
      {"Date(19000)", "Date(-1)", "Null", "Date(0)", "Date(0)", "Date(0)", "Date(0)", "Date(0)", "Date(0)", "Date(0)",
       "Date(0)", "Date(0)"});
  add(field("ts", PhysicalType::Int64, Annotation::TimestampMicros),
      {O(int64_t{1700000000000000}), null, null, null, null, null, null, null, null, null, null, O(int64_t{-5})},
      {"TimestampMicros(1700000000000000)", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Null",
       "Null", "TimestampMicros(-5)"});
  // Each bit pattern exercises another part of the half format: 0x3E00 is 1.5, 0x7C00 infinity,
  // 0x0001 the smallest subnormal 2^-24, about 5.96e-08, and 0xC000 is -2.
  add(field("half", PhysicalType::FixedLenByteArray, Annotation::Float16, Repetition::Optional, {2, 0, 0}),
      {O(half_bytes(0x3E00)), O(half_bytes(0x7C00)), O(half_bytes(0x0001)), null, O(half_bytes(0xC000)), null, null,
       null, null, null, null, null},
      {"Float16(1.5)", "Float16(inf)", "Float16(5.9604645e-08)", "Null", "Float16(-2)", "Null", "Null", "Null", "Null",
       "Null", "Null", "Null"});
  // The stored integer is unscaled: with scale 2, 12345 reads as 123.45. For -5 the whole part is
  // 0, so the sign and the padding zero have to be written separately from it to give -0.05.
  add(field("price", PhysicalType::Int64, Annotation::Decimal, Repetition::Optional, {0, 10, 2}),
      {O(int64_t{12345}), O(int64_t{-5}), null, null, null, null, null, null, null, null, null, null},
      {"Decimal(123.45)", "Decimal(-0.05)", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Null", "Null",
       "Null"});
  return cols;
}

// `name` becomes the suffix of the generated test name, so it has to be unique and made of
// letters, digits and underscores only.
struct SettingsCase {
  const char* name;
  Codec codec;
  bool dictionary;
  size_t page_rows;
};

class RoundTrip : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(RoundTrip, EveryKindReadsBackAsWritten) {
  WriterSettings settings;
  settings.codec = GetParam().codec;
  settings.dictionary_enabled = GetParam().dictionary;
  settings.data_page_row_limit = GetParam().page_rows;
  const std::vector<TestColumn> cols = all_kinds();
  const std::vector<size_t> groups = {5, 0, 7};
  const std::vector<uint8_t> file = write_or_fail(cols, groups, settings);

  tessel::stream::MemorySource source(file);
  Result<std::unique_ptr<FileReader>> reader = FileReader::open(source);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  ASSERT_EQ((*reader)->num_row_groups(), 3u);
  // The file's total is the sum over its groups, 5 + 0 + 7, with the empty group still counted as
  // a group.
  EXPECT_EQ((*reader)->metadata().num_rows, 12);
  size_t row = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    Result<std::vector<std::vector<std::string>>> rows = testing::read_rows(file, g);
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    ASSERT_EQ(rows->size(), groups[g]);
    // `row` is never reset between groups: row 0 of the third group is compared with expected
    // entry 5.
    for (size_t r = 0; r < groups[g]; ++r, ++row) {
      ASSERT_EQ((*rows)[r].size(), cols.size());
      for (size_t c = 0; c < cols.size(); ++c) {
        EXPECT_EQ((*rows)[r][c], cols[c].field.name + "=" + cols[c].expected[row]) << "row " << row;
      }
    }
  }
}

// A limit of 20000 rows is far above any group here, so nothing is split. A limit of 2 divides the
// groups of 5 and 7 rows into 2, 2, 1 and 2, 2, 2, 1; a limit of 3 into 3, 2 and 3, 3, 1. The
// prefix makes the suite Settings/RoundTrip, which keeps it apart from the plain RoundTrip tests
// below.
INSTANTIATE_TEST_SUITE_P(Settings, RoundTrip,
                         ::testing::Values(SettingsCase{"plain_uncompressed", Codec::Uncompressed, false, 20000},
                                           SettingsCase{"dictionary_zstd", Codec::Zstd, true, 20000},
                                           SettingsCase{"dictionary_snappy_small_pages", Codec::Snappy, true, 2},
                                           SettingsCase{"plain_gzip_small_pages", Codec::Gzip, false, 3},
                                           SettingsCase{"dictionary_uncompressed_one_row_pages", Codec::Uncompressed,
                                                        true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoundTrip, DictionaryTooLargeFallsBackToPlain) {
  WriterSettings settings;
  settings.codec = Codec::Zstd;
  settings.dictionary_page_size_limit = 4096;
  TestColumn texts{field("text", PhysicalType::ByteArray, Annotation::String), {}, {}};
  TestColumn repeated{field("weapon", PhysicalType::ByteArray, Annotation::String), {}, {}};
  // The 3000 distinct texts have 8 to 11 characters and together about 32 kB, well past the limit
  // of 4096 bytes. The other column has two distinct texts of 11 characters, so its dictionary
  // stays tiny.
  for (int i = 0; i < 3000; ++i) {
    const std::string t = "player-" + std::to_string(i);
    texts.values.emplace_back(t);
    texts.expected.push_back("Str(\"" + t + "\")");
    const std::string w = i % 3 == 0 ? "weapon_ak47" : "weapon_m4a1";
    repeated.values.emplace_back(w);
    repeated.expected.push_back("Str(\"" + w + "\")");
  }
  const std::vector<uint8_t> file = write_or_fail({texts, repeated}, {3000}, settings);
  tessel::stream::MemorySource source(file);
  Result<std::unique_ptr<FileReader>> reader = FileReader::open(source);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  const RowGroup& group = (*reader)->metadata().row_groups[0];
  // The distinct texts outgrew the dictionary: PLAIN pages, no dictionary page. The two
  // repeated texts kept theirs.
  EXPECT_FALSE(group.columns[0].meta_data->dictionary_page_offset.has_value());
  // The comparison is exact, order included. The absence of RleDictionary shows that no data page
  // was dictionary-coded; Rle is there for the definition levels of the optional field.
  EXPECT_EQ(group.columns[0].meta_data->encodings, (std::vector<Encoding>{Encoding::Plain, Encoding::Rle}));
  EXPECT_TRUE(group.columns[1].meta_data->dictionary_page_offset.has_value());
  Result<std::vector<std::vector<std::string>>> rows = testing::read_rows(file, 0);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  ASSERT_EQ(rows->size(), 3000u);
  // Samples seven rows, 0 to 2994. The step is not a multiple of 3, so both weapon texts are met.
  for (size_t r = 0; r < 3000; r += 499) {
    EXPECT_EQ((*rows)[r][0], "text=" + texts.expected[r]);
    EXPECT_EQ((*rows)[r][1], "weapon=" + repeated.expected[r]);
  }
}

TEST(RoundTrip, ADictionaryOfMostlyDistinctValuesIsDropped) {
  WriterSettings settings;
  settings.codec = Codec::Zstd;
  settings.data_page_row_limit = 100;
  TestColumn positions{field("x", PhysicalType::Float), {}, {}};
  TestColumn teams{field("team", PhysicalType::Int32), {}, {}};
  // Over 1000 rows `x` takes 600 different values, rows 600 to 999 repeating 0 to 199.5, while
  // `team` only alternates between 2 and 3. The same settings must therefore drop one dictionary
  // and keep the other.
  for (int i = 0; i < 1000; ++i) {
    const float x = 0.5f * static_cast<float>(i % 600);  // 60 % of the first page distinct
    positions.values.emplace_back(x);
    // A default stream prints six significant digits, which is exact for multiples of 0.5 up to
    // 299.5 and writes whole numbers without a point, as the reader's text does.
    std::ostringstream text;
    text << "Float(" << x << ")";
    positions.expected.push_back(text.str());
    teams.values.emplace_back(2 + i % 2);
    teams.expected.push_back("Int(" + std::to_string(2 + i % 2) + ")");
  }
  const std::vector<uint8_t> file = write_or_fail({positions, teams}, {1000}, settings);
  tessel::stream::MemorySource source(file);
  Result<std::unique_ptr<FileReader>> reader = FileReader::open(source);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  const RowGroup& group = (*reader)->metadata().row_groups[0];
  EXPECT_FALSE(group.columns[0].meta_data->dictionary_page_offset.has_value());
  EXPECT_TRUE(group.columns[1].meta_data->dictionary_page_offset.has_value());
  Result<std::vector<std::vector<std::string>>> rows = testing::read_rows(file, 0);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  // The odd step alternates between even and odd rows and so meets both teams; the samples from
  // row 679 on fall among the repeated positions.
  for (size_t r = 0; r < 1000; r += 97) {
    EXPECT_EQ((*rows)[r][0], "x=" + positions.expected[r]);
    EXPECT_EQ((*rows)[r][1], "team=" + teams.expected[r]);
  }
}

TEST(RoundTrip, ColumnsFilledSideBySideReadAsColumnsFilledInTurn) {
  WriterSettings settings;
  settings.codec = Codec::Zstd;
  settings.data_page_row_limit = 2;  // pages finished while the other columns take rows
  const std::vector<TestColumn> cols = all_kinds();
  const std::vector<uint8_t> in_turn = write_or_fail(cols, {5, 0, 7}, settings);
  // Batches of 1 stay below the page limit of 2, batches of 3 cross it in mid-batch, and 12
  // exceeds every group, so each column gets its whole group at once.
  for (size_t batch : {1, 3, 12}) {
    SCOPED_TRACE(batch);
    const std::vector<uint8_t> side_by_side = write_or_fail(cols, {5, 0, 7}, settings, batch);
    for (size_t group = 0; group < 3; ++group) {
      Result<std::vector<std::vector<std::string>>> a = testing::read_rows(in_turn, group);
      Result<std::vector<std::vector<std::string>>> b = testing::read_rows(side_by_side, group);
      ASSERT_TRUE(a.has_value() && b.has_value());
      // Compares what the two files read as, not their bytes. Agreement alone would not prove the
      // values right; the parameterised test compares them with the expected texts.
      EXPECT_EQ(*a, *b);
    }
  }
}

TEST(RoundTrip, ADictionaryOutgrownAfterFinishedPagesStaysForThem) {
  WriterSettings settings;
  settings.codec = Codec::Zstd;
  settings.dictionary_page_size_limit = 4096;
  settings.data_page_row_limit = 100;
  TestColumn texts{field("text", PhysicalType::ByteArray, Annotation::String), {}, {}};
  for (int i = 0; i < 3000; ++i) {
    // Repeats first (the dictionary pays off on the first pages), then new texts only.
    const std::string t = "player-" + std::to_string(i < 400 ? i % 20 : i);
    // Every seventh row is null, beginning with the first. As 7 and 20 share no factor, the nulls
    // fall on different texts in each cycle and none of the 20 goes missing. Both branches name
    // the optional type so that the conditional has one type.
    texts.values.emplace_back(i % 7 == 0 ? std::optional<Value>() : std::optional<Value>(t));
    texts.expected.push_back(i % 7 == 0 ? "Null" : "Str(\"" + t + "\")");
  }
  // Batches of 50 rows against a page limit of 100 mean that a page is gathered from more than one
  // write.
  const std::vector<uint8_t> file = write_or_fail({texts}, {3000}, settings, 50);
  tessel::stream::MemorySource source(file);
  Result<std::unique_ptr<FileReader>> reader = FileReader::open(source);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  const ColumnMetaData& meta = *(*reader)->metadata().row_groups[0].columns[0].meta_data;
  // The first pages were dictionary-coded before the dictionary passed its limit: its page
  // stays ahead of them, and the later pages are PLAIN.
  ASSERT_TRUE(meta.dictionary_page_offset.has_value());
  // RleDictionary next to Plain shows that the chunk mixes both kinds of data page.
  EXPECT_EQ(meta.encodings, (std::vector<Encoding>{Encoding::Plain, Encoding::Rle, Encoding::RleDictionary}));
  Result<std::vector<std::vector<std::string>>> rows = testing::read_rows(file, 0);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  ASSERT_EQ(rows->size(), 3000u);
  // Checks each row instead of a sample, because the row at which the pages change encoding
  // depends on the writer and an error would most likely show there.
  for (size_t r = 0; r < 3000; ++r) ASSERT_EQ((*rows)[r][0], "text=" + texts.expected[r]) << r;
}

// Walks one writer through refused calls in between valid ones. The refused writes must leave no
// rows behind: column a is counted with 3 rows at the end, just those of its one accepted write.
TEST(Writer, RefusesMisuse) {
  Result<Schema> schema = Schema::message("m", {field("a", PhysicalType::Int32), field("b", PhysicalType::Int64)});
  ASSERT_TRUE(schema.has_value());
  tessel::stream::VectorSink sink;
  auto writer = FileWriter::open(sink, *schema, {});
  ASSERT_TRUE(writer.has_value());
  auto group = (*writer)->append_row_group();
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ((*writer)->append_row_group().error().message, "the previous row group is still open");
  ColumnWriter* a = *(*group)->next_column();
  // Three rows, of which two are present, so a matching write carries exactly two values. `wide`
  // has the right count, which leaves its type as the only thing wrong in the first call.
  const int16_t levels[] = {1, 0, 1};
  const int64_t wide[] = {1, 2};
  const int32_t narrow[] = {1, 2};
  const int32_t one[] = {1};
  EXPECT_EQ(a->write_int64(levels, wide).error().message,
            "column a: values of type INT64 for a column of type INT32");
  EXPECT_EQ(a->write_int32(levels, one).error().message, "column a: 1 values for 2 present rows");
  // An optional top-level field has definition levels 0 for null and 1 for present, so 2 is out of
  // range.
  const int16_t bad[] = {2};
  EXPECT_EQ(a->write_int32(bad, one).error().message, "column a: definition level 2 outside 0 to 1");
  EXPECT_EQ((*group)->next_column().error().message, "column a is still open");
  ASSERT_TRUE(a->write_int32(levels, narrow).has_value());
  ASSERT_TRUE(a->close().has_value());
  // A failed close is not final: the group still hands out column b afterwards.
  EXPECT_EQ((*group)->close().error().message, "row group closed after 1 of 2 columns");
  // Column b closes without complaint at two rows, as a column does not know the others' lengths;
  // the mismatch with a's three rows, nulls included, only comes out when the group is closed.
  ColumnWriter* b = *(*group)->next_column();
  const int16_t two[] = {1, 1};
  ASSERT_TRUE(b->write_int64(two, wide).has_value());
  ASSERT_TRUE(b->close().has_value());
  EXPECT_EQ((*group)->close().error().message, "column b has 2 rows where column a has 3");
}

TEST(Schema, MakeFieldRefusesWhatReadersCouldNotRead) {
  // Each entry breaks one rule and gives the exact message. A decimal in INT32 has at most 9
  // digits, because not every 10-digit number fits in 32 bits, and scale 6 exceeds a precision of
  // 5. Float16 needs a length of exactly 2, so 4 is refused.
  const struct {
    const char* name;
    PhysicalType type;
    Annotation annotation;
    Repetition repetition;
    FieldOptions options;
    const char* error;
  } cases[] = {
      {"x", PhysicalType::Int32, Annotation::String, Repetition::Optional, {},
       "field x: annotation UTF8 cannot annotate physical type INT32"},
      {"x", PhysicalType::Int32, Annotation::None, Repetition::Repeated, {}, "field x: repeated fields are not supported"},
      {"x", PhysicalType::Int96, Annotation::None, Repetition::Optional, {},
       "field x: physical type INT96 is not supported"},
      {"x", PhysicalType::FixedLenByteArray, Annotation::None, Repetition::Optional, {},
       "field x: FIXED_LEN_BYTE_ARRAY needs a positive length"},
      {"x", PhysicalType::FixedLenByteArray, Annotation::Float16, Repetition::Optional, {4, 0, 0},
       "field x: annotation FLOAT16 cannot annotate physical type FIXED_LEN_BYTE_ARRAY(4)"},
      {"x", PhysicalType::Int32, Annotation::Decimal, Repetition::Optional, {0, 10, 2},
       "field x: decimal precision 10 outside 1 to 9 for INT32"},
      {"x", PhysicalType::Int64, Annotation::Decimal, Repetition::Optional, {0, 5, 6},
       "field x: decimal scale 6 outside 0 to the precision"},
      {"x", PhysicalType::Int64, Annotation::UInt32, Repetition::Optional, {},
       "field x: annotation UINT_32 cannot annotate physical type INT64"},
      {"", PhysicalType::Int32, Annotation::None, Repetition::Optional, {}, "a field needs a name"},
  };
  for (const auto& c : cases) {
    // The expected message serves as the trace, since nearly all cases share the field name x.
    SCOPED_TRACE(c.error);
    Result<Field> f = make_field(c.name, c.type, c.annotation, c.repetition, c.options);
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().message, c.error);
  }
  // Field checks do not cover a message without any fields; the schema itself has to refuse it.
  EXPECT_EQ(Schema::message("replay", {}).error().message, "message replay has no fields");
}

}  // namespace
}  // namespace kestrix::replay::parquet
