// Layouts our writer never produces, assembled page by page: data pages v2 (levels outside
// the compressed part), the older dictionary encoding names, RLE-coded booleans, and the
// nested shapes (groups, lists, maps) that are recognised but not decoded; plus the reading
// of annotations into value kinds.
#include <gtest/gtest.h>

#include "kestrix/replay/parquet/codec.h"
#include "kestrix/replay/parquet/file_schema.h"
#include "kestrix/replay/parquet/rle_hybrid.h"
#include "kestrix/replay/parquet/testing/parquet_test_files.h"

namespace kestrix::replay::parquet {
namespace {

using testing::assemble_file;
using testing::concat;
using testing::le32;
using testing::RawPage;
using testing::RawRowGroup;
using testing::read_rows;
using V = std::vector<std::vector<std::string>>;

// Optional unless told otherwise, so a top-level leaf has a maximum definition level of 1 and its
// pages need levels.
SchemaElement leaf(const char* name, PhysicalType type, Repetition repetition = Repetition::Optional) {
  SchemaElement e;
  e.name = name;
  e.type = type;
  e.repetition = repetition;
  return e;
}

// Leaving the type unset is what makes this a group. The children count must agree with the
// elements placed after it, since the flat list has no other link between parent and child.
SchemaElement group(const char* name, int children, Repetition repetition = Repetition::Optional) {
  SchemaElement e;
  e.name = name;
  e.num_children = children;
  e.repetition = repetition;
  return e;
}

// Yields the bare runs, with no length or bit width in front; callers add those where the page
// layout wants them.
std::vector<uint8_t> hybrid(const std::vector<uint32_t>& values, int width) {
  std::vector<uint8_t> out;
  rle_hybrid_encode(values, width, out);
  return out;
}

// A v2 page: levels stored plainly, values compressed with `codec` when asked.
RawPage v2_page(int32_t values, int32_t nulls, Encoding encoding, const std::vector<uint32_t>& levels,
                const std::vector<uint8_t>& data, Codec codec, bool compressed) {
  RawPage page;
  // One bit per level, so only 0 and 1 can be expressed. That is enough for an optional top-level
  // column.
  const std::vector<uint8_t> level_bytes = hybrid(levels, 1);
  std::vector<uint8_t> stored = data;
  if (compressed) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(compress(codec, 0, data, stored).has_value());
  }
  page.header.type = PageType::DataPageV2;
  // The value count is given again as the row count, which holds because nothing here repeats. For
  // the same reason the repetition levels take 0 bytes.
  page.header.data_page_v2 = DataPageHeaderV2{values, nulls, values, encoding,
                                              static_cast<int32_t>(level_bytes.size()), 0, compressed};
  page.body = concat({level_bytes, stored});
  // Levels count at their stored size because they are never compressed; the values count at their
  // size before compression.
  page.uncompressed_size = static_cast<int32_t>(level_bytes.size() + data.size());
  return page;
}

// Runs the same rows through each codec the writer supports. The expected rows do not depend on
// the codec, so a failure under just one of them points at its decompression path.
TEST(HandBuiltFile, DataPagesV2WithEveryCodec) {
  for (Codec codec : {Codec::Uncompressed, Codec::Snappy, Codec::Gzip, Codec::Zstd}) {
    SCOPED_TRACE(codec_name(codec));
    SchemaElement root = group("schema", 2, Repetition::Required);
    SchemaElement flag = leaf("flag", PhysicalType::Boolean);
    SchemaElement n = leaf("n", PhysicalType::Int32);
    RawRowGroup g;
    g.num_rows = 3;
    // Booleans RLE-coded (with their 4-byte length); ints PLAIN, one page compressed, one not.
    const std::vector<uint8_t> bits = hybrid({1, 0}, 1);
    // Levels {1, 0, 1} make the middle row null, so only two booleans are stored for three rows: 1
    // and 0 come back as true, Null, false. The four bytes in front of the runs belong to the
    // values, and so are compressed with them.
    g.chunks.push_back({PhysicalType::Boolean, {"flag"}, codec, 3, false,
                        {v2_page(3, 1, Encoding::Rle, {1, 0, 1}, concat({le32(static_cast<uint32_t>(bits.size())), bits}),
                                 codec, codec != Codec::Uncompressed)}});
    // The first page covers two rows and the second covers the last one, so the column has to
    // continue across a page boundary. The second page holds a single null and no value bytes, and
    // is marked uncompressed whatever the chunk's codec: the flag has to be honoured page by page.
    g.chunks.push_back({PhysicalType::Int32, {"n"}, codec, 3, false,
                        {v2_page(2, 0, Encoding::Plain, {1, 1}, concat({le32(7), le32(static_cast<uint32_t>(-8))}), codec,
                                 codec != Codec::Uncompressed),
                         v2_page(1, 1, Encoding::Plain, {0}, {}, codec, false)}});
    Result<V> rows = read_rows(assemble_file({root, flag, n}, {g}), 0);
    // Stops here on failure, since the next line dereferences the result.
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    EXPECT_EQ(*rows, (V{{"flag=Bool(true)", "n=Int(7)"}, {"flag=Null", "n=Int(-8)"}, {"flag=Bool(false)", "n=Null"}}));
  }
}

TEST(HandBuiltFile, OlderDictionaryEncodingNames) {
  SchemaElement text = leaf("t", PhysicalType::ByteArray, Repetition::Required);
  // Without this annotation the column would read as Bytes rather than Str.
  text.converted_type = ConvertedType::Utf8;
  RawRowGroup g;
  g.num_rows = 4;
  // Entry 0 is ak47 and entry 1 is m4a1, so the indices {1, 0, 0, 1} below must read as m4a1,
  // ak47, ak47, m4a1.
  RawPage dictionary = testing::dictionary_page(2, testing::plain_byte_array({"ak47", "m4a1"}));
  // Replaces the encoding that the helper put in the header; the data page below names the same
  // older encoding.
  dictionary.header.dictionary_page->encoding = Encoding::PlainDictionary;
  // The leading byte 1 is the bit width of the indices, and the runs follow at that width. The
  // column is required, so no definition levels come first.
  g.chunks.push_back({PhysicalType::ByteArray, {"t"}, Codec::Uncompressed, 4, true,
                      {dictionary, testing::data_page_v1(4, Encoding::PlainDictionary, concat({{1}, hybrid({1, 0, 0, 1}, 1)}))}});
  Result<V> rows = read_rows(assemble_file({group("schema", 1, Repetition::Required), text}, {g}), 0);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  EXPECT_EQ(*rows, (V{{"t=Str(\"m4a1\")"}, {"t=Str(\"ak47\")"}, {"t=Str(\"ak47\")"}, {"t=Str(\"m4a1\")"}}));
}

// Uses one schema twice: passed straight to interpret_schema to check shapes and levels, then
// inside a file, where a nested field must come back as a description of its leaves while the flat
// column beside it still decodes.
TEST(HandBuiltFile, NestedFieldsReadAsTheirKindWithoutDecoding) {
  // id, a group {x, y}, a LIST-annotated list, a MAP and a bare repeated column.
  SchemaElement list = group("tags", 1);
  // The list is marked by converted type and the map by logical type, so both ways of recognising
  // a shape are exercised.
  list.converted_type = ConvertedType::List;
  SchemaElement list_inner = group("list", 1, Repetition::Repeated);
  SchemaElement map = group("attrs", 1);
  map.logical_type.kind = LogicalType::Kind::Map;
  SchemaElement map_inner = group("key_value", 2, Repetition::Repeated);
  // Parents come before their children, depth first. Moving an entry or changing a count gives
  // elements to a different parent. The 13 elements are the root, five groups and seven leaves.
  const std::vector<SchemaElement> schema = {
      group("schema", 5, Repetition::Required),
      leaf("id", PhysicalType::Int32, Repetition::Required),
      group("pos", 2), leaf("x", PhysicalType::Float), leaf("y", PhysicalType::Float),
      list, list_inner, leaf("element", PhysicalType::Int32),
      map, map_inner, leaf("key", PhysicalType::ByteArray, Repetition::Required), leaf("value", PhysicalType::Int32),
      leaf("scores", PhysicalType::Int32, Repetition::Repeated),
  };
  Result<FileSchema> interpreted = interpret_schema(schema);
  ASSERT_TRUE(interpreted.has_value()) << interpreted.error().message;
  ASSERT_EQ(interpreted->fields.size(), 5u);
  // The leaves are id, pos.x, pos.y, the list element, the map's key and value, and scores, in
  // that order; index 3 below is therefore the list element.
  EXPECT_EQ(interpreted->leaves.size(), 7u);
  EXPECT_EQ(interpreted->fields[1].shape, TopField::Shape::Group);
  EXPECT_EQ(interpreted->fields[2].shape, TopField::Shape::List);
  EXPECT_EQ(interpreted->fields[3].shape, TopField::Shape::Map);
  // This field has no annotation. Being repeated is what makes it a List, although it also has a
  // physical type.
  EXPECT_EQ(interpreted->fields[4].shape, TopField::Shape::List);
  // Each of the three steps adds one definition level: tags and element are optional, and list is
  // repeated. Only list adds a repetition level.
  EXPECT_EQ(interpreted->leaves[3].max_definition_level, 3);  // tags.list.element
  EXPECT_EQ(interpreted->leaves[3].max_repetition_level, 1);

  RawRowGroup g;
  g.num_rows = 2;
  g.chunks.push_back({PhysicalType::Int32, {"id"}, Codec::Uncompressed, 2, false,
                      {testing::data_page_v1(2, Encoding::Plain, concat({le32(1), le32(2)}))}});
  // The nested columns' chunks hold a page each that is never opened.
  const std::vector<std::pair<PhysicalType, std::vector<std::string>>> nested = {
      {PhysicalType::Float, {"pos", "x"}},      {PhysicalType::Float, {"pos", "y"}},
      {PhysicalType::Int32, {"tags", "list", "element"}}, {PhysicalType::ByteArray, {"attrs", "key_value", "key"}},
      {PhysicalType::Int32, {"attrs", "key_value", "value"}}, {PhysicalType::Int32, {"scores"}}};
  for (const auto& [type, path] : nested) {
    // One byte is too short for two PLAIN values of any of these types, so an attempt to decode
    // the page could not produce proper values. The chunks follow the order of the schema's
    // leaves.
    g.chunks.push_back({type, path, Codec::Uncompressed, 2, false, {testing::data_page_v1(2, Encoding::Plain, {0xEE})}});
  }
  Result<V> rows = read_rows(assemble_file(schema, {g}), 0);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  const std::vector<std::string> expected_tail = {
      "pos=Group(fields: [pos.x, pos.y])", "tags=ListInternal(fields: [tags.list.element])",
      "attrs=MapInternal(fields: [attrs.key_value.key, attrs.key_value.value])", "scores=ListInternal(fields: [scores])"};
  // Fatal on mismatch, because the second row is indexed next.
  ASSERT_EQ(rows->size(), 2u);
  // The second row is checked so that id must have advanced past its first value with the nested
  // columns alongside.
  EXPECT_EQ((*rows)[1][0], "id=Int(2)");
  EXPECT_EQ(std::vector<std::string>((*rows)[1].begin() + 1, (*rows)[1].end()), expected_tail);
}

// Each case is a one-column schema sent through interpret_schema, so the kind is checked by way of
// the public function and not the file-local one.
TEST(HandBuiltFile, AnnotationsGiveValueKinds) {
  // Builds an optional leaf. Its name, c, shows up in the error text expected at the end. The
  // length matters only for fixed-length columns, which are refused unless it is positive.
  const auto with = [](PhysicalType type, std::optional<ConvertedType> converted, LogicalType logical = {}, int32_t length = 0) {
    SchemaElement e = leaf("c", type);
    e.converted_type = converted;
    e.logical_type = logical;
    e.type_length = length;
    return e;
  };
  // The defaults fill fields that a given kind does not look at: unit counts for times and
  // timestamps, bits and sign for integers.
  const auto logical = [](LogicalType::Kind kind, TimeUnit unit = TimeUnit::Millis, int8_t bits = 0, bool is_signed = true) {
    LogicalType l;
    l.kind = kind;
    l.unit = unit;
    l.bit_width = bits;
    l.is_signed = is_signed;
    return l;
  };
  using K = LogicalType::Kind;
  const struct {
    SchemaElement element;
    ValueKind kind;
  } cases[] = {
      {with(PhysicalType::Int32, ConvertedType::Int8), ValueKind::Int8},
      {with(PhysicalType::Int32, ConvertedType::Int16), ValueKind::Int16},
      {with(PhysicalType::Int32, ConvertedType::Uint8), ValueKind::UInt8},
      {with(PhysicalType::Int32, ConvertedType::Uint16), ValueKind::UInt16},
      {with(PhysicalType::Int32, std::nullopt, logical(K::Integer, TimeUnit::Millis, 32, false)), ValueKind::UInt32},
      {with(PhysicalType::Int64, std::nullopt, logical(K::Integer, TimeUnit::Millis, 64, false)), ValueKind::UInt64},
      {with(PhysicalType::Int32, ConvertedType::Date), ValueKind::Date},
      {with(PhysicalType::Int32, ConvertedType::TimeMillis), ValueKind::TimeMillis},
      {with(PhysicalType::Int64, std::nullopt, logical(K::Time, TimeUnit::Micros)), ValueKind::TimeMicros},
      {with(PhysicalType::Int64, std::nullopt, logical(K::Time, TimeUnit::Nanos)), ValueKind::TimeNanos},
      {with(PhysicalType::Int64, ConvertedType::TimestampMillis), ValueKind::TimestampMillis},
      {with(PhysicalType::Int64, std::nullopt, logical(K::Timestamp, TimeUnit::Micros)), ValueKind::TimestampMicros},
      {with(PhysicalType::Int64, std::nullopt, logical(K::Timestamp, TimeUnit::Nanos)), ValueKind::TimestampNanos},
      {with(PhysicalType::FixedLenByteArray, std::nullopt, logical(K::Float16), 2), ValueKind::Float16},
      {with(PhysicalType::FixedLenByteArray, ConvertedType::Decimal, {}, 9), ValueKind::Decimal},
      {with(PhysicalType::ByteArray, ConvertedType::Decimal), ValueKind::Decimal},
      {with(PhysicalType::Int64, std::nullopt, logical(K::Decimal)), ValueKind::Decimal},
      {with(PhysicalType::FixedLenByteArray, std::nullopt, logical(K::Uuid), 16), ValueKind::Bytes},
      {with(PhysicalType::ByteArray, ConvertedType::Json), ValueKind::Text},
      {with(PhysicalType::ByteArray, ConvertedType::Enum), ValueKind::Text},
      {with(PhysicalType::ByteArray, ConvertedType::Bson), ValueKind::Bytes},
      {with(PhysicalType::Int32, std::nullopt), ValueKind::Int32},
  };
  for (const auto& c : cases) {
    // The temporary element list is gone after this statement. That is fine because the resulting
    // schema holds its own copies of the names and paths.
    Result<FileSchema> s = interpret_schema(std::vector<SchemaElement>{group("schema", 1, Repetition::Required), c.element});
    ASSERT_TRUE(s.has_value()) << s.error().message;
    // Comparing names makes a failure readable, and loses nothing because each kind has a distinct
    // name. The std::string on one side makes this a comparison of text rather than of pointers.
    EXPECT_EQ(value_kind_name(s->leaves[0].kind), std::string(value_kind_name(c.kind)));
  }
  // A length of 4 passes the positive-length check and is then refused by the Float16 one. The
  // message starts with the column name, which value_kind_of puts in front of each of its errors.
  EXPECT_EQ(interpret_schema(std::vector<SchemaElement>{group("schema", 1, Repetition::Required),
                                                        with(PhysicalType::FixedLenByteArray, std::nullopt, logical(K::Float16), 4)})
                .error()
                .message,
            "column c: FLOAT16 needs FIXED_LEN_BYTE_ARRAY(2)");
}

}  // namespace
}  // namespace kestrix::replay::parquet
