// The compact protocol and the footer/page-header codecs: round trips of every field we
// write, skipping of fields we do not know, and malformed input.
#include "kestrix/replay/parquet/thrift_compact.h"

#include <gtest/gtest.h>

#include "kestrix/replay/parquet/file_metadata.h"

namespace kestrix::replay::parquet {
namespace {

// Written and read by hand, without the metadata codecs, so the framing rules themselves are under
// test: both sides must make the same calls in the same order, as the reader only learns a value's
// type from its header.
TEST(ThriftCompact, FieldsListsAndLongIdJumpsRoundTrip) {
  std::vector<uint8_t> bytes;
  ThriftCompactWriter w(bytes);
  w.begin_struct();
  // Signed integers travel as zigzag varints: -3 becomes 5, a single byte. INT64_MIN below becomes
  // 64 one bits, the longest varint at ten bytes.
  w.field_i32(1, -3);
  w.field_bool(2, true);
  w.field_i64(40, INT64_MIN);  // a jump of more than 15 ids
  w.field_list(41, ThriftType::Binary, 16);  // a list of 15 or more elements
  // The lengths run from 0 to 15, so the first element is an empty binary that still takes its
  // length byte.
  for (int i = 0; i < 16; ++i) w.write_binary(std::string(i, 'x'));
  w.field_struct(42);
  // Field ids start over inside the nested struct: 1 is legal after 42 because deltas count from
  // the last id of the same struct.
  w.field_i32(1, 7);
  w.end_struct();
  w.end_struct();

  ThriftCompactReader r(bytes);
  r.begin_struct();
  int16_t id;
  ThriftType type;
  ASSERT_TRUE(r.next_field(id, type));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(r.read_i32(), -3);
  ASSERT_TRUE(r.next_field(id, type));
  EXPECT_EQ(id, 2);
  // A boolean field has no value bytes; the field type alone carries true or false, so nothing is
  // consumed here.
  EXPECT_TRUE(r.read_bool(type));
  ASSERT_TRUE(r.next_field(id, type));
  EXPECT_EQ(id, 40);
  EXPECT_EQ(r.read_i64(), INT64_MIN);
  ASSERT_TRUE(r.next_field(id, type));
  ThriftType element;
  ASSERT_EQ(r.read_list_header(element), 16u);
  EXPECT_EQ(element, ThriftType::Binary);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.read_binary().size(), static_cast<size_t>(i));
  ASSERT_TRUE(r.next_field(id, type));
  EXPECT_EQ(id, 42);
  // The skip has to consume the inner stop byte as well. If it did not, the next call would take
  // that byte for the end of the outer struct and the final offset would be one short.
  r.skip(type);  // a nested struct skipped whole
  EXPECT_FALSE(r.next_field(id, type));
  r.end_struct();
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.offset(), bytes.size());
}

TEST(ThriftCompact, MalformedInputStopsWithAReason) {
  // A field header holds the id delta in its high four bits and the type in its low four: 0x15 is
  // the next id with type 5, I32, and 0x1D has type 13, one past Struct. In the list case the
  // count varint decodes to 33554431 with no element bytes behind it. The repeated bytes open 200
  // levels, far above kMaxThriftDepth.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"truncated varint", {0x15, 0x80}, "thrift data: truncated"},
      {"invalid field type", {0x1D}, "thrift data: invalid field type"},
      {"list longer than the data", {0x19, 0xF8, 0xFF, 0xFF, 0xFF, 0x0F}, "thrift data: list longer than the data"},
      {"binary longer than the data", {0x18, 0x20, 'a'}, "thrift data: truncated"},
      {"lists nested too deep", std::vector<uint8_t>(200, 0x19), "thrift data nests too deep"},
      {"structs nested too deep", std::vector<uint8_t>(200, 0x1C), "thrift data nests too deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThriftCompactReader r(c.bytes);
    r.begin_struct();
    int16_t id;
    ThriftType type;
    // None of the inputs needs a stop byte to end the loop: the first error sticks and makes
    // next_field return false.
    while (r.next_field(id, type)) {
      // The truncated varint goes through a typed read, while the container and binary cases fail
      // inside skip, so both ways of consuming a value are covered.
      if (type == ThriftType::I32) {
        (void)r.read_i32();
      } else {
        r.skip(type);
      }
    }
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error_text(), c.error);
  }
}

TEST(FileMetadata, FooterRoundTripsAndSkipsUnknownFields) {
  FileMetaData m;
  m.num_rows = 12;
  m.created_by = "test";
  SchemaElement root;
  root.name = "replay";
  // A schema is a flat list in depth-first order; this count makes the next two elements the
  // root's children.
  root.num_children = 2;
  SchemaElement price;
  price.name = "price";
  price.type = PhysicalType::FixedLenByteArray;
  price.type_length = 5;
  price.repetition = Repetition::Optional;
  // Precision and scale are stored twice, in the element beside the converted type and again in
  // the logical type; the checks below read from both places.
  price.converted_type = ConvertedType::Decimal;
  price.precision = 10;
  price.scale = 2;
  price.logical_type.kind = LogicalType::Kind::Decimal;
  price.logical_type.precision = 10;
  price.logical_type.scale = 2;
  SchemaElement stamp;
  stamp.name = "stamp";
  stamp.type = PhysicalType::Int64;
  stamp.repetition = Repetition::Required;
  stamp.logical_type.kind = LogicalType::Kind::Timestamp;
  stamp.logical_type.unit = TimeUnit::Nanos;
  stamp.logical_type.adjusted_to_utc = true;
  m.schema = {root, price, stamp};
  RowGroup g;
  g.num_rows = 12;
  g.total_byte_size = 99;
  g.ordinal = 0;
  ColumnChunk c;
  c.file_offset = 4;
  ColumnMetaData cm;
  cm.type = PhysicalType::FixedLenByteArray;
  cm.encodings = {Encoding::Plain, Encoding::RleDictionary};
  cm.path_in_schema = {"price"};
  cm.codec = Codec::Zstd;
  cm.num_values = 12;
  cm.total_compressed_size = 50;
  cm.data_page_offset = 20;
  cm.dictionary_page_offset = 4;
  c.meta_data = cm;
  // Both chunks name the path "price" although the schema also has "stamp"; the test expects
  // decoding to accept that.
  g.columns = {c, c};
  m.row_groups = {g};
  std::vector<uint8_t> bytes;
  encode_file_metadata(m, bytes);
  // A field this library does not know (id 7 of FileMetaData: column orders) is skipped.
  bytes.pop_back();
  // With the old stop byte gone, 0x19 is delta 1 after created_by (id 6), a list. The first 0x1C
  // announces one struct element, the second a struct field inside it, and the three zeros close
  // the inner struct, the element and the footer.
  bytes.insert(bytes.end(), {0x19, 0x1C, 0x1C, 0x00, 0x00, 0x00});

  Result<FileMetaData> back = decode_file_metadata(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->num_rows, 12);
  EXPECT_EQ(back->created_by, "test");
  ASSERT_EQ(back->schema.size(), 3u);
  EXPECT_EQ(back->schema[1].type_length, 5);
  EXPECT_EQ(back->schema[1].logical_type.kind, LogicalType::Kind::Decimal);
  EXPECT_EQ(back->schema[1].logical_type.precision, 10);
  EXPECT_EQ(back->schema[1].scale, 2);
  EXPECT_EQ(back->schema[2].logical_type.unit, TimeUnit::Nanos);
  EXPECT_TRUE(back->schema[2].logical_type.adjusted_to_utc);
  ASSERT_EQ(back->row_groups.size(), 1u);
  ASSERT_EQ(back->row_groups[0].columns.size(), 2u);
  const ColumnMetaData& cb = *back->row_groups[0].columns[1].meta_data;
  EXPECT_EQ(cb.encodings, cm.encodings);
  EXPECT_EQ(cb.codec, Codec::Zstd);
  EXPECT_EQ(cb.dictionary_page_offset, 4);
  EXPECT_EQ(cb.data_page_offset, 20);

  // Every prefix of the footer is refused, never read past.
  for (size_t n = 0; n + 7 < bytes.size(); n += 3) {
    // The lengths are 0, 3, 6 and so on, stopping while at least eight bytes are missing, so empty
    // input is the first case.
    EXPECT_FALSE(decode_file_metadata(std::span<const uint8_t>(bytes).first(n)).has_value()) << n;
  }
}

TEST(FileMetadata, MissingRequiredFieldsAreNamed) {
  std::vector<uint8_t> bytes;
  ThriftCompactWriter w(bytes);
  w.begin_struct();
  w.field_i32(1, 1);
  // An empty list still counts as present: the error must name row_groups, the field that was
  // never written, and not the schema.
  w.field_list(2, ThriftType::Struct, 0);
  w.field_i64(3, 0);
  w.end_struct();
  EXPECT_EQ(decode_file_metadata(bytes).error().message, "footer: missing required field FileMetaData.row_groups");

  PageHeader h;
  h.type = PageType::DataPageV2;
  // The values are positional: the second is num_nulls and the last is is_compressed, which the
  // checks below read back.
  h.data_page_v2 = DataPageHeaderV2{3, 1, 3, Encoding::Plain, 1, 0, false};
  h.uncompressed_page_size = 10;
  h.compressed_page_size = 9;
  std::vector<uint8_t> page;
  encode_page_header(h, page);
  size_t size = 0;
  // On success `size` receives the length of the header, which is the whole buffer here.
  Result<PageHeader> back = decode_page_header(page, size);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(size, page.size());
  EXPECT_EQ(back->data_page_v2->num_nulls, 1);
  EXPECT_FALSE(back->data_page_v2->is_compressed);
  // The type still says DataPageV2 but its matching sub-header is gone; encoding goes through and
  // the decoder has to notice.
  h.data_page_v2.reset();
  page.clear();
  encode_page_header(h, page);
  EXPECT_EQ(decode_page_header(page, size).error().message,
            "page header: missing required field page header of the page's type");
}

}  // namespace
}  // namespace kestrix::replay::parquet
