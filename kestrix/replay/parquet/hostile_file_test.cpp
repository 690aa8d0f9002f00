// Hostile files: every length, offset, count and page size is checked against the bytes
// that hold it, so a broken or forged file fails with a clear text instead of crashing or
// allocating what it claims.
#include <gtest/gtest.h>

#include <string>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/parquet/thrift_compact.h"
#include "kestrix/replay/parquet/testing/parquet_test_files.h"
#include "kestrix/replay/parquet/testing/test_columns.h"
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
using testing::TestColumn;
using testing::test_field;
using testing::v1_levels;
using testing::with_footer;
using O = std::optional<testing::Value>;

// The first failure reading the whole file: open, then every row group and row.
std::string first_failure(const std::vector<uint8_t>& file) {
  // Failures can surface at four stages, and each stage returns its own message: opening the file,
  // selecting a row group, starting its rows, and stepping to the next row. The source is declared
  // before the reader, so it is destroyed after the reader that was opened on it.
  tessel::stream::MemorySource source(file);
  Result<std::unique_ptr<FileReader>> reader = FileReader::open(source);
  if (!reader) return reader.error().message;
  for (size_t g = 0; g < (*reader)->num_row_groups(); ++g) {
    Result<RowGroupReader> group = (*reader)->row_group(g);
    if (!group) return group.error().message;
    Result<RowIterator> rows = group->rows();
    if (!rows) return rows.error().message;
    while (true) {
      Result<bool> more = rows->next();
      if (!more) return more.error().message;
      // A false value means the row group ended normally. A failed Result, handled above, means
      // the bytes were refused.
      if (!*more) break;
    }
  }
  // An empty text stands for a file that was read to its last row without failure.
  return "";
}

// Builds one row group of four rows with a single string column called name. The cases below
// depend on that name, on the count of 4 and on the column being schema element 1.
std::vector<uint8_t> good_file(Codec codec = Codec::Zstd) {
  const TestColumn names{test_field("name", PhysicalType::ByteArray, Annotation::String),
                         {O(std::string("a")), O(std::string("b")), O(std::string("a")), O(std::string("a"))},
                         {}};
  WriterSettings settings;
  settings.codec = codec;
  return *testing::write_file({names}, {4}, settings);
}

// The schema is a flat list with the root first, so element 0 claims one child and element 1 is
// the leaf n. An optional leaf makes the hand-built v1 page bodies start with definition levels.
std::vector<SchemaElement> one_int_column(Repetition repetition = Repetition::Optional) {
  std::vector<SchemaElement> schema(2);
  schema[0].name = "schema";
  schema[0].num_children = 1;
  schema[1].name = "n";
  schema[1].type = PhysicalType::Int32;
  schema[1].repetition = repetition;
  return schema;
}

// A negative values argument means one value per row, while 0 is passed on as a real count. That
// lets a case declare 0 values in the metadata and still supply a page holding one.
RawRowGroup one_chunk(int64_t rows, std::vector<RawPage> pages, bool dictionary = false, int64_t values = -1) {
  RawRowGroup g;
  g.num_rows = rows;
  g.chunks.push_back({PhysicalType::Int32, {"n"}, Codec::Uncompressed, values < 0 ? rows : values, dictionary, std::move(pages)});
  return g;
}

TEST(HostileFile, FooterAndLayout) {
  // The unchanged file has to read through first. Otherwise a case below could fail for a reason
  // that has nothing to do with its own edit.
  const std::vector<uint8_t> good = good_file();
  ASSERT_EQ(first_failure(good), "");
  tessel::stream::MemorySource good_source(good);
  // The compressed size is taken from the file itself, because the expected text of the "chunk
  // before the magic" case quotes it.
  const int64_t chunk_size =
      (*FileReader::open(good_source))->metadata().row_groups[0].columns[0].meta_data->total_compressed_size;
  std::vector<uint8_t> long_footer = good;
  // A parquet file ends with a four-byte little-endian footer length and the four magic bytes, so
  // size - 5 is the length's highest byte. The expected text rebuilds the number from this 0x7F
  // and the two lowest bytes, which holds while the footer is shorter than 65536 bytes.
  long_footer[long_footer.size() - 5] = 0x7F;  // footer length's top byte
  std::vector<uint8_t> short_footer = good;
  // The footer's start is counted back from the end of the file. A length that is three too small
  // starts parsing three bytes late, past the version at the front.
  short_footer[short_footer.size() - 8] -= 3;
  std::vector<uint8_t> garbled = good;
  // Overwrites the last 32 footer bytes and leaves the length and magic intact. In 0xFF the
  // continuation bit is set, so a varint made of these bytes finds no end.
  for (size_t i = garbled.size() - 40; i < garbled.size() - 8; ++i) garbled[i] = 0xFF;
  std::vector<uint8_t> encrypted = good;
  // Turns the closing PAR1 into PARE, the magic that marks an encrypted footer.
  encrypted[encrypted.size() - 1] = 'E';
  // Both magics are present, but only one byte lies between them, where the footer length alone
  // needs four. The smallest possible layout is 4 + 4 + 4 = 12 bytes.
  const std::vector<uint8_t> tiny = {'P', 'A', 'R', '1', 0, 'P', 'A', 'R', '1'};
  std::vector<uint8_t> no_head = good;
  no_head[0] = 'X';

  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::string error;
  } cases[] = {
      {"too small", tiny, "file of 9 bytes is too small to be a parquet file"},
      {"no leading magic", no_head, "not a parquet file (magic bytes missing)"},
      {"encrypted footer", encrypted, "encrypted parquet files are not supported"},
      {"footer longer than the file", long_footer,
       "footer length " + std::to_string(0x7F000000u + good[good.size() - 8] + 256u * good[good.size() - 7]) +
           " exceeds the file of " + std::to_string(good.size()) + " bytes"},
      {"footer cut short", short_footer, "footer: missing required field FileMetaData.version"},
      {"garbled footer", garbled, "footer: thrift data: invalid varint"},
      {"chunk beyond the data",
       with_footer(good, [](FileMetaData& m) { m.row_groups[0].columns[0].meta_data->total_compressed_size = 1 << 30; }),
       "column name: chunk at 4 of 1073741824 bytes lies outside the file's data"},
      {"chunk before the magic",
       with_footer(good, [](FileMetaData& m) {
         // Offset 0 points at the leading magic. The dictionary offset has to go as well, since a
         // chunk with a dictionary page starts there and would still be placed at 4.
         m.row_groups[0].columns[0].meta_data->data_page_offset = 0;
         m.row_groups[0].columns[0].meta_data->dictionary_page_offset.reset();
       }),
       "column name: chunk at 0 of " + std::to_string(chunk_size) + " bytes lies outside the file's data"},
      {"chunks sharing the file's bytes",
       with_footer(good, [](FileMetaData& m) {
         // Each of the 21 chunks fits in the file on its own, and only their sum is too large. The
         // schema grows to 21 columns too, so the check of chunks against columns passes and the
         // sum is what fails.
         for (int i = 0; i < 20; ++i) m.row_groups[0].columns.push_back(m.row_groups[0].columns[0]);
         for (int i = 0; i < 20; ++i) m.schema.push_back(m.schema[1]);
         m.schema[0].num_children = 21;
       }),
       "row group 0: column chunks larger than the file's data"},
      {"missing chunk",
       with_footer(good, [](FileMetaData& m) { m.row_groups[0].columns.clear(); }),
       "row group 0 has 0 column chunks for 1 columns"},
      {"chunk of another type",
       with_footer(good, [](FileMetaData& m) { m.row_groups[0].columns[0].meta_data->type = PhysicalType::Int64; }),
       "column name: chunk of type INT64 for a column of type BYTE_ARRAY"},
      {"unsupported codec",
       with_footer(good, [](FileMetaData& m) { m.row_groups[0].columns[0].meta_data->codec = Codec::Lz4; }),
       "column name: compression codec LZ4 is not supported"},
      {"more rows than values", with_footer(good, [](FileMetaData& m) { m.row_groups[0].num_rows = 1000000000000; }),
       "column name ends after 4 of 1000000000000 rows"},
      {"fewer rows than values", with_footer(good, [](FileMetaData& m) { m.row_groups[0].num_rows = 3; }),
       "column name: more entries than the row group's rows"},
      {"negative rows", with_footer(good, [](FileMetaData& m) { m.row_groups[0].num_rows = -1; }),
       "row group 0 has a negative row count"},
      {"children beyond the schema", with_footer(good, [](FileMetaData& m) { m.schema[0].num_children = 1 << 30; }),
       "schema: the root claims more children than the schema holds"},
      {"group without children",
       with_footer(good, [](FileMetaData& m) {
         // An element without a physical type is a group, and a group needs at least one child.
         m.schema[1].type.reset();
         m.schema[1].num_children = 0;
       }),
       "schema: group name has no children"},
      {"INT96 column", with_footer(good, [](FileMetaData& m) { m.schema[1].type = PhysicalType::Int96; }),
       "column name: physical type INT96 is not supported"},
  };
  // The trace names the case in a failure, and EXPECT lets the remaining cases run after one
  // fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_failure(c.file), c.error);
  }
}

TEST(HostileFile, Pages) {
  const std::vector<uint8_t> value = le32(5);
  // Levels of an optional flat column are 0 for null and 1 for a present value, so the maximum
  // level is 1.
  const auto levels = [](std::vector<uint32_t> l) { return v1_levels(l, 1); };
  RawPage huge = data_page_v1(1, Encoding::Plain, concat({levels({1}), value}));
  // The header claims 1 GiB while the body holds one level block and one four-byte value.
  huge.compressed_size = 1 << 30;
  RawPage inflated = data_page_v1(1, Encoding::Plain, concat({levels({1}), value}));
  // Without compression the two sizes in a page header must be equal, so this claim can be refused
  // without allocating for it.
  inflated.uncompressed_size = 0x7FFFFFFF;
  RawPage negative = data_page_v1(-1, Encoding::Plain, concat({levels({1}), value}));
  // A v1 page body opens with the byte length of its level block. Here it says 1000 and only four
  // bytes follow.
  RawPage long_levels = data_page_v1(1, Encoding::Plain, concat({le32(1000), value}));
  // The levels announce two present values, but the body has four bytes, enough for one INT32.
  RawPage short_values = data_page_v1(2, Encoding::Plain, concat({levels({1, 1}), value}));
  // The text's length prefix claims 4294967280 bytes and the page ends right after it. This page
  // is used after the table, because it needs a byte array column.
  RawPage long_text = data_page_v1(1, Encoding::Plain, concat({levels({1}), le32(0xFFFFFFF0u)}));
  RawPage delta = data_page_v1(1, Encoding::DeltaBinaryPacked, concat({levels({1}), value}));
  RawPage bit_packed_levels = data_page_v1(1, Encoding::Plain, concat({levels({1}), value}));
  // Only the header changes, so the refusal has to come from the declared encoding and not from
  // the level bytes.
  bit_packed_levels.header.data_page->definition_level_encoding = Encoding::BitPacked;
  const RawPage dictionary = dictionary_page(2, concat({le32(7), le32(8)}));
  // The first byte is the index bit width, 4. Then 0x02 is a run header, 0x02 >> 1 = 1 repeat, and
  // the repeated index is 9. The dictionary holds two entries, so only 0 and 1 are valid.
  RawPage index_beyond = data_page_v1(1, Encoding::RleDictionary, concat({levels({1}), {0x04, 0x02, 0x09}}));
  // Claims 2147483647 entries in a page of four bytes, which is room for one INT32.
  RawPage huge_dictionary = dictionary_page(0x7FFFFFFF, le32(7));
  // The leading 40 is the index bit width, and dictionary indices have at most 32 bits.
  RawPage index_too_wide = data_page_v1(1, Encoding::RleDictionary, concat({levels({1}), {40, 0x02, 0x00}}));
  RawPage garbage_header;
  // The type says data page, but the matching data_page header is left unset.
  garbage_header.header.type = PageType::DataPage;

  const struct {
    const char* name;
    RawRowGroup group;
    std::string error;
  } cases[] = {
      {"page beyond its chunk", one_chunk(1, {huge}), "column n: page of 1073741824 bytes beyond its column chunk"},
      {"uncompressed size differs", one_chunk(1, {inflated}), "column n: page sizes differ in an uncompressed chunk"},
      {"negative value count", one_chunk(1, {negative}), "column n: negative value count in a page header"},
      {"levels beyond the page", one_chunk(1, {long_levels}), "column n: definition levels longer than their page"},
      {"values end early", one_chunk(2, {short_values}), "column n: values end early"},
      {"unsupported encoding", one_chunk(1, {delta}), "column n: encoding DELTA_BINARY_PACKED is not supported"},
      {"bit-packed levels", one_chunk(1, {bit_packed_levels}),
       "column n: definition level encoding BIT_PACKED is not supported"},
      {"dictionary index beyond", one_chunk(1, {dictionary, index_beyond}, true),
       "column n: dictionary index beyond the dictionary"},
      {"dictionary count beyond its page", one_chunk(1, {huge_dictionary, index_beyond}, true),
       "column n: dictionary count 2147483647 beyond its page"},
      {"index width above 32", one_chunk(1, {dictionary, index_too_wide}, true), "column n: dictionary index width 40"},
      {"more values than the metadata", one_chunk(1, {data_page_v1(1, Encoding::Plain, concat({levels({1}), value}))}, false, 0),
       "column n: pages hold more values than the chunk's metadata"},
      {"page header without its body", one_chunk(1, {garbage_header}),
       "column n: page header: missing required field page header of the page's type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_failure(assemble_file(one_int_column(), {c.group})), c.error);
  }

  // A text column whose length prefix points past its page.
  std::vector<SchemaElement> text_schema = one_int_column();
  // The schema and the chunk have to change type together, or the type comparison would fail
  // before any page is read.
  text_schema[1].type = PhysicalType::ByteArray;
  RawRowGroup text = one_chunk(1, {long_text});
  text.chunks[0].type = PhysicalType::ByteArray;
  EXPECT_EQ(first_failure(assemble_file(text_schema, {text})), "column n: byte array longer than its page");
  // Invalid UTF-8 in a text column.
  text_schema[1].converted_type = ConvertedType::Utf8;
  // The length prefix of 1 matches the single byte, so the page is well formed. Only the text
  // check can fail, because 0xFF occurs nowhere in UTF-8.
  RawRowGroup bad_utf8 = one_chunk(1, {data_page_v1(1, Encoding::Plain, concat({levels({1}), le32(1), {0xFF}}))});
  bad_utf8.chunks[0].type = PhysicalType::ByteArray;
  EXPECT_EQ(first_failure(assemble_file(text_schema, {bad_utf8})), "column n: text is not valid UTF-8");
}

TEST(HostileFile, CompressedPagesClaimingTooMuch) {
  std::vector<uint8_t> file = good_file(Codec::Zstd);
  // The zstd frame of the first page knows its size; a forged header saying otherwise fails.
  const TestColumn big{test_field("n", PhysicalType::Int32), {}, {}};
  RawPage page = data_page_v1(1, Encoding::Plain, {0x28, 0xB5, 0x2F, 0xFD, 0x00});
  // 200 << 20 is 209715200, below the page limit of 268435456, so this refusal has to come from
  // comparing the claim with the five compressed bytes.
  page.uncompressed_size = 200 << 20;
  RawRowGroup g = one_chunk(1, {page});
  g.chunks[0].codec = Codec::Zstd;
  EXPECT_EQ(first_failure(assemble_file(one_int_column(), {g})),
            "column n: ZSTD: declared page size 209715200 impossible for 5 compressed bytes");
  // 300 << 20 is 314572800, above the limit, so the page is refused for its size alone. The group
  // was copied into the earlier call, so it can be edited and used again.
  g.chunks[0].pages[0].uncompressed_size = 300 << 20;
  EXPECT_EQ(first_failure(assemble_file(one_int_column(), {g})),
            "column n: page of 314572800 bytes exceeds the limit of 268435456");
  g.chunks[0].codec = Codec::Gzip;
  // A claim of 8 bytes is plausible and gets past both size checks, which leaves the decompressor
  // to reject bytes that are not gzip.
  g.chunks[0].pages[0].uncompressed_size = 8;
  EXPECT_EQ(first_failure(assemble_file(one_int_column(), {g})), "column n: gzip: corrupt or truncated data");
  g.chunks[0].codec = Codec::Snappy;
  // Searching backwards from position 0 finds the text only at the very start, so this tests the
  // prefix and leaves the rest of the message open.
  EXPECT_EQ(first_failure(assemble_file(one_int_column(), {g})).rfind("column n: snappy: ", 0), 0u);
}

}  // namespace
}  // namespace kestrix::replay::parquet

namespace kestrix::replay::parquet {
namespace {

TEST(HostileFile, FooterOfManyEmptyElementsIsRefused) {
  // A row group whose column list claims a million chunks, each an empty struct (one byte):
  // decoding stops at the footer's memory budget instead of building them all.
  std::vector<uint8_t> footer;
  ThriftCompactWriter w(footer);
  w.begin_struct();
  // The footer is written field by field: version 1, an empty schema, zero rows, then a list of
  // one row group whose first field is the column list.
  w.field_i32(1, 1);
  w.field_list(2, ThriftType::Struct, 0);
  w.field_i64(3, 0);
  w.field_list(4, ThriftType::Struct, 1);
  w.begin_struct();
  w.field_list(1, ThriftType::Struct, 1000000);
  // A zero byte is the stop mark of a struct, so each one is a complete empty element. The million
  // bytes really are there, so comparing the claimed count with the remaining bytes would not
  // refuse this footer. Decoded structs take far more memory than the one byte each costs here.
  footer.insert(footer.end(), 1000000, 0x00);
  w.end_struct();
  w.end_struct();
  // The decoder takes the bare footer bytes, so no magic or length is needed around them.
  Result<FileMetaData> m = decode_file_metadata(footer);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().message, "footer: more structures than its size can describe");
}

}  // namespace
}  // namespace kestrix::replay::parquet
