// Columns read together in batches of rows: batches end at every page end of every column,
// and a failure comes out at the row, and for the column, where reading row by row would meet
// it, after the rows before it.
#include "kestrix/replay/parquet/row_batch_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/parquet/testing/parquet_test_files.h"
#include "tessel/stream/reader/byte_source.h"

namespace kestrix::replay::parquet {
namespace {

using testing::assemble_file;
using testing::concat;
using testing::data_page_v1;
using testing::dictionary_page;
using testing::le32;
using testing::RawChunk;
using testing::RawPage;
using testing::RawRowGroup;
using testing::v1_levels;

// Builds the flat schema list: the root comes first and carries the child count, then one leaf per
// name. The leaves are Optional because page() writes a definition level for every entry.
std::vector<SchemaElement> int_columns(const std::vector<std::string>& names) {
  std::vector<SchemaElement> schema(1 + names.size());
  schema[0].name = "schema";
  schema[0].num_children = static_cast<int32_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    schema[1 + i].name = names[i];
    schema[1 + i].type = PhysicalType::Int32;
    schema[1 + i].repetition = Repetition::Optional;
  }
  return schema;
}

// A PLAIN page of optional INT32 entries (nullopt: a null) holding only the first `stored`
// values when given, so that the entry after them ends early.
RawPage page(const std::vector<std::optional<int32_t>>& entries, int stored = -1) {
  std::vector<uint32_t> levels;
  std::vector<uint8_t> values;
  int kept = 0;
  for (const auto& e : entries) {
    levels.push_back(e ? 1 : 0);
    // A null stores a level but no value bytes, and it does not count towards stored, since kept
    // only moves for entries that have a value. With stored at -1 the test stops before kept and
    // every value is written.
    if (e && (stored < 0 || kept++ < stored)) {
      const auto v = le32(static_cast<uint32_t>(*e));
      values.insert(values.end(), v.begin(), v.end());
    }
  }
  // The entry count and the levels still cover all the entries when values were held back. So
  // page(six, 2) announces six defined entries with bytes for two, and reading fails at the third.
  return data_page_v1(static_cast<int32_t>(entries.size()), Encoding::Plain, concat({v1_levels(levels, 1), values}));
}

// The value count is passed separately from the pages, so that a case can announce 6 values while
// its only page holds 3.
RawChunk chunk(const std::string& name, std::vector<RawPage> pages, int64_t values) {
  return {PhysicalType::Int32, {name}, Codec::Uncompressed, values, false, std::move(pages)};
}

struct Batches {
  std::vector<size_t> sizes;
  std::vector<std::vector<std::string>> rows;  // per row: each column's entry, "null" or the value
  std::string error;
};

// Reads row group 0 to its end or first failure and turns every entry into text, so that runs with
// different batch sizes can be compared row by row. Rows delivered before a failure are kept next
// to its message.
Batches read_batches(const std::vector<uint8_t>& file, size_t max_rows) {
  Batches out;
  tessel::stream::MemorySource source(file);
  auto reader = FileReader::open(source);
  EXPECT_TRUE(reader.has_value()) << reader.error().message;
  auto group = (*reader)->row_group(0);
  EXPECT_TRUE(group.has_value());
  std::vector<RowBatchReader::Column> columns;
  for (size_t f = 0; f < group->schema().fields.size(); ++f) {
    auto column = group->column(f);
    EXPECT_TRUE(column.has_value());
    columns.push_back({group->schema().fields[f].name, std::move(column).value()});
  }
  RowBatchReader batches(std::move(columns), group->num_rows());
  while (true) {
    Result<bool> more = batches.next(max_rows);
    if (!more) {
      out.error = more.error().message;
      // Asks once more after the failure, since the reader must stay at its error instead of
      // moving on to later rows.
      EXPECT_EQ(batches.next(max_rows).error().message, out.error) << "a failure is repeated";
      return out;
    }
    if (!*more) return out;
    out.sizes.push_back(batches.rows());
    for (size_t r = 0; r < batches.rows(); ++r) {
      std::vector<std::string> row;
      for (size_t c = 0; c < batches.column_count(); ++c) {
        const ColumnBatch b = batches.column(c);
        // The defined flag has to be looked at first, as a null has no value to show. The cast
        // gives the stored bits their sign back, which column b's negative numbers depend on.
        // Copying to strings matters too: the views last only until the next batch.
        row.push_back(b.defined[r] ? std::to_string(static_cast<int32_t>(b.bits[r])) : "null");
      }
      out.rows.push_back(row);
    }
  }
}

TEST(RowBatchReader, BatchesEndAtEveryPageEndOfEveryColumn) {
  // Column a in pages of 3 rows, b in pages of 5 (the last one 2), 12 rows with nulls.
  std::vector<std::optional<int32_t>> a, b;
  // Nulls fall at rows 1, 5 and 9 in a and at rows 3 and 8 in b, so they sit at different offsets
  // within the pages and never in both columns at once.
  for (int r = 0; r < 12; ++r) {
    a.push_back(r % 4 == 1 ? std::nullopt : std::optional<int32_t>(r));
    b.push_back(r % 5 == 3 ? std::nullopt : std::optional<int32_t>(-r));
  }
  const auto slice = [](const std::vector<std::optional<int32_t>>& v, size_t from, size_t to) {
    return std::vector<std::optional<int32_t>>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                               v.begin() + static_cast<std::ptrdiff_t>(to));
  };
  RawRowGroup g;
  g.num_rows = 12;
  g.chunks.push_back(chunk("a", {page(slice(a, 0, 3)), page(slice(a, 3, 6)), page(slice(a, 6, 9)), page(slice(a, 9, 12))}, 12));
  g.chunks.push_back(chunk("b", {page(slice(b, 0, 5)), page(slice(b, 5, 10)), page(slice(b, 10, 12))}, 12));
  const std::vector<uint8_t> file = assemble_file(int_columns({"a", "b"}), {g});

  const Batches batches = read_batches(file, 4);
  // Pages end at rows 3, 6, 9 and 12 in a and at 5, 10 and 12 in b. Cutting at each of these gives
  // 0-3, 3-5, 5-6, 6-9, 9-10 and 10-12, none of them longer than the limit of 4.
  EXPECT_EQ(batches.error, "");
  EXPECT_EQ(batches.sizes, (std::vector<size_t>{3, 2, 1, 3, 1, 2}));
  const Batches small = read_batches(file, 2);
  // A limit of 2 also splits the two stretches of three rows, 0-3 and 6-9, into 2 and 1; the other
  // cuts stay where they were.
  EXPECT_EQ(small.sizes, (std::vector<size_t>{2, 1, 2, 1, 2, 1, 1, 2}));
  // Stops the test here on a wrong count, because the loop below indexes all 12 rows.
  ASSERT_EQ(batches.rows.size(), 12u);
  EXPECT_EQ(small.rows, batches.rows);
  for (size_t r = 0; r < 12; ++r) {
    EXPECT_EQ(batches.rows[r][0], a[r] ? std::to_string(*a[r]) : "null") << r;
    EXPECT_EQ(batches.rows[r][1], b[r] ? std::to_string(*b[r]) : "null") << r;
  }
}

TEST(RowBatchReader, FailureAtTheRowAndColumnWhereRowByRowReadingMeetsIt) {
  const std::vector<std::optional<int32_t>> six = {1, 2, 3, 4, 5, 6};
  const RawPage dictionary = dictionary_page(2, concat({le32(7), le32(8)}));
  // Six entries whose fifth index (9) lies beyond the two-entry dictionary: width 4, one
  // packed group of 0, 1, 0, 1, 9, 0 (and two values of padding).
  const RawPage index_beyond = data_page_v1(
      6, Encoding::RleDictionary, concat({v1_levels({1, 1, 1, 1, 1, 1}, 1), {0x04, 0x03, 0x10, 0x10, 0x09, 0x00}}));
  // The index bytes start with the bit width 4 and the header 0x03, one group shifted left with
  // the packed bit set. Each further byte holds two indices, low half first: 0x10 is 0 then 1, and
  // 0x09 is 9 then 0. The bad index is therefore the fifth entry, at row 4.
  const RawChunk dictionary_a{PhysicalType::Int32, {"a"}, Codec::Uncompressed, 6, true, {dictionary, index_beyond}};
  const struct {
    const char* name;
    RawChunk a, b;
    size_t rows_before;
    std::string error;
  } cases[] = {
      {"b ends early", chunk("a", {page(six)}, 6), chunk("b", {page(six, 2)}, 6), 2, "column b: values end early"},
      {"a's index beyond the dictionary, b fine", dictionary_a, chunk("b", {page(six)}, 6), 4,
       "column a: dictionary index beyond the dictionary"},
      {"b fails first though a comes first", dictionary_a, chunk("b", {page(six, 3)}, 6), 3,
       "column b: values end early"},
      {"both at the same row: the first column", chunk("a", {page(six, 4)}, 6), chunk("b", {page(six, 4)}, 6), 4,
       "column a: values end early"},
      {"a runs out of pages", chunk("a", {page({1, 2, 3})}, 6), chunk("b", {page(six, 5)}, 6), 3,
       "column a ends after 3 of 6 rows"},
      {"entries beyond the rows", chunk("a", {page(six), page({7})}, 7), chunk("b", {page(six)}, 6), 6,
       "column a: more entries than the row group's rows"},
  };
  // Where both columns are faulty, the earlier row wins and column order only breaks ties: a's bad
  // index at row 4 loses to b ending at row 3, while two columns ending at row 4 report a. Surplus
  // entries show up only after all six rows were delivered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawRowGroup g;
    g.num_rows = 6;
    g.chunks = {c.a, c.b};
    const std::vector<uint8_t> file = assemble_file(int_columns({"a", "b"}), {g});
    // One row at a time, a size that splits the page, and one larger than the row group must all
    // deliver the same rows and the same message.
    for (size_t max_rows : {1u, 4u, 1024u}) {
      const Batches batches = read_batches(file, max_rows);
      EXPECT_EQ(batches.rows.size(), c.rows_before) << max_rows;
      EXPECT_EQ(batches.error, c.error) << max_rows;
    }
  }
}

}  // namespace
}  // namespace kestrix::replay::parquet
