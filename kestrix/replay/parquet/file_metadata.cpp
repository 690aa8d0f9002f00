/*
 * Converts Parquet footers and page headers between Thrift compact bytes and structs, in both
 * directions. Decoding uses one Decoder per call: read_struct and read_list walk the input and
 * hand fields and elements to callbacks, and nested readers share that Decoder, hence its
 * position, memory budget and first problem. A failure doesn't unwind at once: the loops stop when
 * ok() turns false, and the public decode functions report the error at the end, so what was read
 * until then is provisional. The encode functions write the same field ids that decoding looks
 * for.
 */
#include "kestrix/replay/parquet/file_metadata.h"

#include <algorithm>
#include <string_view>

#include "kestrix/replay/parquet/thrift_compact.h"

namespace kestrix::replay::parquet {

namespace {

using T = ThriftType;

// Decoding keeps the first problem found; the reader's own (truncation, bad varint) wins.
class Decoder {
 public:
  // The fixed 1 MiB leaves room for short inputs: 1,000 bytes get 64,000 + 1,048,576 = 1,112,576
  // bytes of structures.
  explicit Decoder(std::span<const uint8_t> bytes) : in(bytes), budget_(kBudgetPerByte * bytes.size() + (1 << 20)) {}

  ThriftCompactReader in;
  std::string problem;

  // Memory the decoded structures take, against a budget proportional to the bytes: a forged
  // footer of empty elements cannot make us build gigabytes of them.
  bool account(size_t bytes) {
    // Compared before subtracting, because the unsigned budget would wrap to a huge value if it
    // went below zero.
    if (bytes > budget_) {
      refuse("more structures than its size can describe");
      return false;
    }
    budget_ -= bytes;
    return true;
  }

  // Leaves the reader running, unlike refuse(), but ok() turns false, so the enclosing loops stop
  // after the current field or element. An earlier problem is kept.
  void missing(const char* what) {
    if (problem.empty()) problem = std::string("missing required field ") + what;
  }
  // Fails the reader too, so that code which asks the reader alone also sees the stop. The text
  // "stopped" is a marker that error_text() filters out; the two must stay the same.
  void refuse(std::string what) {
    if (problem.empty()) problem = std::move(what);
    in.fail("stopped");
  }
  void invalid(const char* what) { refuse(std::string("invalid ") + what); }
  bool ok() const { return in.ok() && problem.empty(); }

 private:
  static constexpr size_t kBudgetPerByte = 64;
  size_t budget_;

 public:
  // The reader's error comes first because missing fields are often its consequence: a truncated
  // struct ends early, and the checks after it then record required fields as missing.
  std::string error_text() const {
    const std::string reader = in.error_text();
    if (!reader.empty() && reader != "stopped") return reader;
    return problem;
  }

  // Whether a field has the type its id calls for; a field of another type is skipped by
  // the struct loop like an unknown one.
  static bool expect(T actual, T wanted) { return actual == wanted; }
  template <typename E>
  E enum_value(int32_t raw, int32_t max, const char* what) {
    // The cast below runs even for a refused number, so callers may rely on the result only while
    // ok() holds.
    if (raw < 0 || raw > max) invalid(what);
    return static_cast<E>(raw);
  }
};

// on_field must return true if it consumed the value and false if it left it untouched, in which
// case the value is skipped here. Getting this wrong shifts the read position, and the bytes that
// follow are misread as field headers.
template <typename Fn>
void read_struct(Decoder& d, Fn&& on_field) {
  d.in.begin_struct();
  int16_t id;
  T type;
  while (d.in.next_field(id, type)) {
    if (!on_field(id, type)) d.in.skip(type);
    if (!d.ok()) break;
  }
  // Reached after an early break too, so each begin_struct() has its end. Compact field ids are
  // stored as differences from the previous id in the same struct, so nested structs must not mix
  // their counts.
  d.in.end_struct();
}

// Consumes the field whatever its type, so callers return true after it without looking at the
// result. on_element must read exactly one element, unless it has made ok() false, which ends the
// loop.
template <typename Fn>
void read_list(Decoder& d, T type, T element, Fn&& on_element) {
  if (type != T::List) {
    d.in.skip(type);
    return;
  }
  T actual;
  const uint32_t count = d.in.read_list_header(actual);
  if (actual != element && !(element == T::BoolTrue && actual == T::BoolFalse)) {
    for (uint32_t i = 0; i < count && d.ok(); ++i) d.in.skip(actual);
    d.invalid("list element type");
    return;
  }
  // The callback gets a capacity hint, not the true count. The count is just a claim of the input
  // until the elements are read: a header claiming 5,000,000 elements leads to a reserve of 1024,
  // and the vector grows from there as elements arrive.
  for (uint32_t i = 0; i < count && d.ok(); ++i) on_element(std::min<uint32_t>(count, 1024));
}

// The logical type is a union: a struct whose field id names the kind and whose value is a struct
// with that kind's parameters, if it has any. Should several members appear, the kind of the last
// one stands.
LogicalType read_logical_type(Decoder& d) {
  LogicalType logical;
  read_struct(d, [&](int16_t id, T type) {
    if (type != T::Struct) return false;
    switch (id) {
      case 5:  // decimal
        logical.kind = LogicalType::Kind::Decimal;
        read_struct(d, [&](int16_t f, T t) {
          // The comma expression stores the value and then yields true, which tells read_struct
          // that the field was consumed.
          if (f == 1 && d.expect(t, T::I32)) return logical.scale = d.in.read_i32(), true;
          if (f == 2 && d.expect(t, T::I32)) return logical.precision = d.in.read_i32(), true;
          return false;
        });
        return true;
      case 7:  // time
      case 8:  // timestamp
        logical.kind = id == 7 ? LogicalType::Kind::Time : LogicalType::Kind::Timestamp;
        read_struct(d, [&](int16_t f, T t) {
          // Compact encoding puts a struct's boolean in the field type itself, so both types are
          // accepted and t is passed on to read_bool.
          if (f == 1 && (t == T::BoolTrue || t == T::BoolFalse)) return logical.adjusted_to_utc = d.in.read_bool(t), true;
          if (f == 2 && t == T::Struct) {
            read_struct(d, [&](int16_t unit, T ut) {
              if (ut != T::Struct || unit < 1 || unit > 3) return false;
              // The unit is a nested union whose ids 1 to 3 map to TimeUnit values 0 to 2; id 2
              // gives 1. Its member struct is skipped, as the id alone says everything needed.
              logical.unit = static_cast<TimeUnit>(unit - 1);
              d.in.skip(ut);
              return true;
            });
            return true;
          }
          return false;
        });
        return true;
      case 10:  // integer
        logical.kind = LogicalType::Kind::Integer;
        read_struct(d, [&](int16_t f, T t) {
          if (f == 1 && d.expect(t, T::Byte)) return logical.bit_width = d.in.read_i8(), true;
          if (f == 2 && (t == T::BoolTrue || t == T::BoolFalse)) return logical.is_signed = d.in.read_bool(t), true;
          return false;
        });
        return true;
      case 1: case 2: case 3: case 4: case 6: case 11: case 12: case 13: case 14: case 15:
        // These kinds have the same number as their field id, so the id is cast directly.
        // Renumbering LogicalType::Kind would break this and write_logical_type.
        logical.kind = static_cast<LogicalType::Kind>(id);
        d.in.skip(type);
        return true;
      default:
        // An unknown logical type doesn't fail the footer; its id is dropped and its contents are
        // skipped.
        logical.kind = LogicalType::Kind::Other;
        d.in.skip(type);
        return true;
    }
  });
  return logical;
}

// Reads one node of the schema, which the footer stores as a flat list. A missing type is no
// error, since groups have none; the name is the one field insisted on.
SchemaElement read_schema_element(Decoder& d) {
  SchemaElement e;
  bool has_name = false;
  read_struct(d, [&](int16_t id, T type) {
    switch (id) {
      case 1:
        if (!d.expect(type, T::I32)) return false;
        // The second argument is the highest number accepted, so a new enum member needs this
        // limit raised as well.
        e.type = d.enum_value<PhysicalType>(d.in.read_i32(), 7, "physical type");
        return true;
      case 2:
        if (!d.expect(type, T::I32)) return false;
        e.type_length = d.in.read_i32();
        return true;
      case 3:
        if (!d.expect(type, T::I32)) return false;
        e.repetition = d.enum_value<Repetition>(d.in.read_i32(), 2, "repetition");
        return true;
      case 4:
        if (!d.expect(type, T::Binary)) return false;
        e.name = std::string(d.in.read_binary()), has_name = true;
        return true;
      case 5:
        if (!d.expect(type, T::I32)) return false;
        e.num_children = d.in.read_i32();
        return true;
      case 6:
        if (!d.expect(type, T::I32)) return false;
        e.converted_type = d.enum_value<ConvertedType>(d.in.read_i32(), 21, "converted type");
        return true;
      case 7:
        if (!d.expect(type, T::I32)) return false;
        e.scale = d.in.read_i32();
        return true;
      case 8:
        if (!d.expect(type, T::I32)) return false;
        e.precision = d.in.read_i32();
        return true;
      case 10:
        if (!d.expect(type, T::Struct)) return false;
        e.logical_type = read_logical_type(d);
        return true;
      default:
        return false;
    }
  });
  if (!has_name) d.missing("SchemaElement.name");
  return e;
}

ColumnMetaData read_column_metadata(Decoder& d) {
  ColumnMetaData m;
  // One bit for each required field, tested after the loop because fields may be absent or come in
  // any order. With all six present it ends at 1 + 2 + 4 + 8 + 16 + 32 = 63.
  unsigned seen = 0;
  read_struct(d, [&](int16_t id, T type) {
    switch (id) {
      case 1:
        if (!d.expect(type, T::I32)) return false;
        m.type = d.enum_value<PhysicalType>(d.in.read_i32(), 7, "physical type"), seen |= 1;
        return true;
      case 2:
        read_list(d, type, T::I32, [&](uint32_t count) {
          if (m.encodings.empty()) m.encodings.reserve(count);
          // When the budget is spent the element stays unread. That does no harm, as account() has
          // failed the reader and the list loop ends.
          if (d.account(sizeof(Encoding))) m.encodings.push_back(static_cast<Encoding>(d.in.read_i32()));
        });
        return true;
      case 3:
        read_list(d, type, T::Binary, [&](uint32_t count) {
          if (m.path_in_schema.empty()) m.path_in_schema.reserve(count);
          const std::string_view part = d.in.read_binary();
          // The part is charged with its length before it is copied into a string of its own, so
          // long names use up the budget as well as many short ones.
          if (d.account(sizeof(std::string) + part.size())) m.path_in_schema.emplace_back(part);
        });
        seen |= 2;
        return true;
      case 4:
        if (!d.expect(type, T::I32)) return false;
        m.codec = d.enum_value<Codec>(d.in.read_i32(), 7, "compression codec"), seen |= 4;
        return true;
      case 5:
        if (!d.expect(type, T::I64)) return false;
        m.num_values = d.in.read_i64(), seen |= 8;
        return true;
      case 6:
        if (!d.expect(type, T::I64)) return false;
        m.total_uncompressed_size = d.in.read_i64();
        return true;
      case 7:
        if (!d.expect(type, T::I64)) return false;
        m.total_compressed_size = d.in.read_i64(), seen |= 16;
        return true;
      case 9:
        if (!d.expect(type, T::I64)) return false;
        m.data_page_offset = d.in.read_i64(), seen |= 32;
        return true;
      case 11:
        if (!d.expect(type, T::I64)) return false;
        m.dictionary_page_offset = d.in.read_i64();
        return true;
      default:
        return false;
    }
  });
  if (!(seen & 1)) d.missing("ColumnMetaData.type");
  if (!(seen & 2)) d.missing("ColumnMetaData.path_in_schema");
  if (!(seen & 4)) d.missing("ColumnMetaData.codec");
  if (!(seen & 8)) d.missing("ColumnMetaData.num_values");
  if (!(seen & 16)) d.missing("ColumnMetaData.total_compressed_size");
  if (!(seen & 32)) d.missing("ColumnMetaData.data_page_offset");
  return m;
}

ColumnChunk read_column_chunk(Decoder& d) {
  ColumnChunk c;
  read_struct(d, [&](int16_t id, T type) {
    switch (id) {
      case 1:
        // The presence of the path is recorded but not its text; returning false has read_struct
        // skip it.
        c.has_file_path = true;
        return false;
      case 2:
        if (!d.expect(type, T::I64)) return false;
        c.file_offset = d.in.read_i64();
        return true;
      case 3:
        if (!d.expect(type, T::Struct)) return false;
        // Stays empty if the chunk has no metadata, which is not an error here. Metadata that is
        // present but lacks a required field does fail the whole decode.
        c.meta_data = read_column_metadata(d);
        return true;
      default:
        return false;
    }
  });
  return c;
}

RowGroup read_row_group(Decoder& d) {
  RowGroup g;
  bool has_columns = false, has_rows = false;
  read_struct(d, [&](int16_t id, T type) {
    switch (id) {
      case 1:
        has_columns = true;
        read_list(d, type, T::Struct, [&](uint32_t count) {
          if (g.columns.empty()) g.columns.reserve(count);
          // Charges for the chunk and its metadata together before reading either, so even a list
          // of empty column structs draws on the budget.
          if (d.account(sizeof(ColumnChunk) + sizeof(ColumnMetaData))) g.columns.push_back(read_column_chunk(d));
        });
        return true;
      case 2:
        if (!d.expect(type, T::I64)) return false;
        g.total_byte_size = d.in.read_i64();
        return true;
      case 3:
        if (!d.expect(type, T::I64)) return false;
        g.num_rows = d.in.read_i64(), has_rows = true;
        return true;
      case 5:
        if (!d.expect(type, T::I64)) return false;
        g.file_offset = d.in.read_i64();
        return true;
      case 6:
        if (!d.expect(type, T::I64)) return false;
        g.total_compressed_size = d.in.read_i64();
        return true;
      case 7:
        if (!d.expect(type, T::I16)) return false;
        g.ordinal = d.in.read_i16();
        return true;
      default:
        return false;
    }
  });
  if (!has_columns) d.missing("RowGroup.columns");
  if (!has_rows) d.missing("RowGroup.num_rows");
  return g;
}

Encoding read_encoding(Decoder& d) {
  const int32_t raw = d.in.read_i32();
  // Checks the range 0 to 255 and not whether Encoding has a name for the number, so users of the
  // result must handle values they don't know.
  if (raw < 0 || raw > 255) d.invalid("encoding");
  return static_cast<Encoding>(raw);
}

}  // namespace

// Expects the bytes to start at the footer's Thrift struct. Nothing of a partly read footer is
// returned: a single problem at any depth turns the whole result into an error.
Result<FileMetaData> decode_file_metadata(std::span<const uint8_t> bytes) {
  Decoder d(bytes);
  FileMetaData m;
  bool has_schema = false, has_rows = false, has_groups = false, has_version = false;
  read_struct(d, [&](int16_t id, T type) {
    switch (id) {
      case 1:
        if (!d.expect(type, T::I32)) return false;
        m.version = d.in.read_i32(), has_version = true;
        return true;
      case 2:
        has_schema = true;
        read_list(d, type, T::Struct, [&](uint32_t count) {
          if (m.schema.empty()) m.schema.reserve(count);
          if (d.account(sizeof(SchemaElement))) m.schema.push_back(read_schema_element(d));
        });
        return true;
      case 3:
        if (!d.expect(type, T::I64)) return false;
        m.num_rows = d.in.read_i64(), has_rows = true;
        return true;
      case 4:
        has_groups = true;
        read_list(d, type, T::Struct, [&](uint32_t count) {
          if (m.row_groups.empty()) m.row_groups.reserve(count);
          if (d.account(sizeof(RowGroup))) m.row_groups.push_back(read_row_group(d));
        });
        return true;
      case 6:
        if (!d.expect(type, T::Binary)) return false;
        m.created_by = std::string(d.in.read_binary());
        return true;
      case 8:
        // Field 8 matters by its presence alone; its value is skipped.
        m.encrypted = true;
        return false;
      default:
        return false;
    }
  });
  // missing() keeps the first message, so the order of these checks decides which field is named
  // when several are absent: without version and schema, the error names version.
  if (!has_version) d.missing("FileMetaData.version");
  if (!has_schema) d.missing("FileMetaData.schema");
  if (!has_rows) d.missing("FileMetaData.num_rows");
  if (!has_groups) d.missing("FileMetaData.row_groups");
  if (!d.ok()) return error("footer: " + d.error_text());
  return m;
}

// bytes may run on past the header, since decoding stops at the end of the struct. header_size is
// then the number of bytes used, which is where the page's data begins; on an error it is left
// unchanged.
Result<PageHeader> decode_page_header(std::span<const uint8_t> bytes, size_t& header_size) {
  Decoder d(bytes);
  PageHeader h;
  unsigned seen = 0;
  read_struct(d, [&](int16_t id, T type) {
    switch (id) {
      case 1:
        if (!d.expect(type, T::I32)) return false;
        h.type = d.enum_value<PageType>(d.in.read_i32(), 3, "page type"), seen |= 1;
        return true;
      case 2:
        if (!d.expect(type, T::I32)) return false;
        h.uncompressed_page_size = d.in.read_i32(), seen |= 2;
        return true;
      case 3:
        if (!d.expect(type, T::I32)) return false;
        h.compressed_page_size = d.in.read_i32(), seen |= 4;
        return true;
      case 5:
        if (!d.expect(type, T::Struct)) return false;
        // Created before its fields are read, so an empty struct still counts as present and is
        // reported for its missing num_values rather than as a missing header.
        h.data_page.emplace();
        read_struct(d, [&](int16_t f, T t) {
          if (f < 1 || f > 4 || !d.expect(t, T::I32)) return false;
          // The three header forms share bit 8 for their num_values.
          if (f == 1) h.data_page->num_values = d.in.read_i32(), seen |= 8;
          if (f == 2) h.data_page->encoding = read_encoding(d);
          if (f == 3) h.data_page->definition_level_encoding = read_encoding(d);
          if (f == 4) h.data_page->repetition_level_encoding = read_encoding(d);
          return true;
        });
        return true;
      case 7:
        if (!d.expect(type, T::Struct)) return false;
        h.dictionary_page.emplace();
        read_struct(d, [&](int16_t f, T t) {
          if (f == 1 && d.expect(t, T::I32)) return h.dictionary_page->num_values = d.in.read_i32(), seen |= 8, true;
          if (f == 2 && d.expect(t, T::I32)) return h.dictionary_page->encoding = read_encoding(d), true;
          return false;
        });
        return true;
      case 8:
        if (!d.expect(type, T::Struct)) return false;
        h.data_page_v2.emplace();
        read_struct(d, [&](int16_t f, T t) {
          DataPageHeaderV2& v2 = *h.data_page_v2;
          // Tested before the I32 check below, which would turn the boolean away.
          if (f == 7 && (t == T::BoolTrue || t == T::BoolFalse)) return v2.is_compressed = d.in.read_bool(t), true;
          if (f < 1 || f > 6 || !d.expect(t, T::I32)) return false;
          switch (f) {
            case 1: v2.num_values = d.in.read_i32(), seen |= 8; break;
            case 2: v2.num_nulls = d.in.read_i32(); break;
            case 3: v2.num_rows = d.in.read_i32(); break;
            case 4: v2.encoding = read_encoding(d); break;
            case 5: v2.definition_levels_byte_length = d.in.read_i32(); break;
            case 6: v2.repetition_levels_byte_length = d.in.read_i32(); break;
          }
          return true;
        });
        return true;
      default:
        return false;
    }
  });
  if (!(seen & 1)) d.missing("PageHeader.type");
  if (!(seen & 2)) d.missing("PageHeader.uncompressed_page_size");
  if (!(seen & 4)) d.missing("PageHeader.compressed_page_size");
  // Skipped after an earlier problem, because h.type means something only if it was read. The type
  // must match the header that came with it: a DataPage carrying just a dictionary header is
  // rejected. Index pages need neither a header of their own nor num_values.
  if (d.ok()) {
    const bool has_body = (h.type == PageType::DataPage && h.data_page) ||
                          (h.type == PageType::DictionaryPage && h.dictionary_page) ||
                          (h.type == PageType::DataPageV2 && h.data_page_v2) || h.type == PageType::IndexPage;
    if (!has_body) d.missing("page header of the page's type");
    else if (h.type != PageType::IndexPage && !(seen & 8)) d.missing("num_values of the page header");
  }
  if (!d.ok()) return error("page header: " + d.error_text());
  header_size = d.in.offset();
  return h;
}

namespace {

// Writes the union that read_logical_type reads. The caller has already written the header of the
// field that holds it, so this starts with the struct itself.
void write_logical_type(ThriftCompactWriter& w, const LogicalType& logical) {
  w.begin_struct();
  const auto id = static_cast<int16_t>(logical.kind);
  switch (logical.kind) {
    case LogicalType::Kind::None:
    case LogicalType::Kind::Other:
      break;
    case LogicalType::Kind::Decimal:
      w.field_struct(id);
      w.field_i32(1, logical.scale);
      w.field_i32(2, logical.precision);
      w.end_struct();
      break;
    case LogicalType::Kind::Time:
    case LogicalType::Kind::Timestamp:
      w.field_struct(id);
      w.field_bool(1, logical.adjusted_to_utc);
      w.field_struct(2);
      // Reverses the decoder's mapping: TimeUnit value 1 is written as field 2. Three structs are
      // now open inside the union, the unit member, the unit union and the time or timestamp,
      // hence the three end_struct() calls.
      w.field_struct(static_cast<int16_t>(static_cast<int>(logical.unit) + 1));
      w.end_struct();
      w.end_struct();
      w.end_struct();
      break;
    case LogicalType::Kind::Integer:
      w.field_struct(id);
      w.field_header(1, ThriftType::Byte);
      w.write_byte(static_cast<uint8_t>(logical.bit_width));
      w.field_bool(2, logical.is_signed);
      w.end_struct();
      break;
    default:  // members without parameters: an empty struct
      w.field_struct(id);
      w.end_struct();
      break;
  }
  w.end_struct();
}

}  // namespace

// Writes fields by ascending id, which compact encoding stores as small differences. Each list
// header states its count up front, so the loop after it must write exactly that many elements.
// The flags encrypted and has_file_path are not written.
void encode_file_metadata(const FileMetaData& m, std::vector<uint8_t>& out) {
  ThriftCompactWriter w(out);
  w.begin_struct();
  w.field_i32(1, m.version);
  w.field_list(2, ThriftType::Struct, static_cast<uint32_t>(m.schema.size()));
  for (const SchemaElement& e : m.schema) {
    w.begin_struct();
    if (e.type) w.field_i32(1, static_cast<int32_t>(*e.type));
    // An empty optional compares unequal to any value, so groups write no length.
    if (e.type == PhysicalType::FixedLenByteArray) w.field_i32(2, e.type_length);
    if (e.repetition) w.field_i32(3, static_cast<int32_t>(*e.repetition));
    w.field_binary(4, e.name);
    // An element without a physical type is a group, and its child count tells a reader how many
    // of the following elements belong to it.
    if (!e.type) w.field_i32(5, e.num_children);
    if (e.converted_type) w.field_i32(6, static_cast<int32_t>(*e.converted_type));
    // These two fields accompany the converted type; a decimal known by its logical type alone
    // carries scale and precision inside that type.
    if (e.converted_type == ConvertedType::Decimal) {
      w.field_i32(7, e.scale);
      w.field_i32(8, e.precision);
    }
    // Other is left out because decoding dropped the id it stood for, so there is nothing to write
    // back.
    if (e.logical_type.kind != LogicalType::Kind::None && e.logical_type.kind != LogicalType::Kind::Other) {
      // Just the header, since write_logical_type opens the struct; field_struct here would open
      // it twice.
      w.field_header(10, ThriftType::Struct);
      write_logical_type(w, e.logical_type);
    }
    w.end_struct();
  }
  w.field_i64(3, m.num_rows);
  w.field_list(4, ThriftType::Struct, static_cast<uint32_t>(m.row_groups.size()));
  for (const RowGroup& g : m.row_groups) {
    w.begin_struct();
    w.field_list(1, ThriftType::Struct, static_cast<uint32_t>(g.columns.size()));
    for (const ColumnChunk& c : g.columns) {
      w.begin_struct();
      w.field_i64(2, c.file_offset);
      if (c.meta_data) {
        const ColumnMetaData& cm = *c.meta_data;
        w.field_struct(3);
        w.field_i32(1, static_cast<int32_t>(cm.type));
        w.field_list(2, ThriftType::I32, static_cast<uint32_t>(cm.encodings.size()));
        for (Encoding e : cm.encodings) w.write_i32(static_cast<int32_t>(e));
        w.field_list(3, ThriftType::Binary, static_cast<uint32_t>(cm.path_in_schema.size()));
        for (const std::string& p : cm.path_in_schema) w.write_binary(p);
        w.field_i32(4, static_cast<int32_t>(cm.codec));
        w.field_i64(5, cm.num_values);
        w.field_i64(6, cm.total_uncompressed_size);
        w.field_i64(7, cm.total_compressed_size);
        w.field_i64(9, cm.data_page_offset);
        // Written only if set, so that a reader can tell a chunk without a dictionary offset from
        // one whose offset is zero.
        if (cm.dictionary_page_offset) w.field_i64(11, *cm.dictionary_page_offset);
        w.end_struct();
      }
      w.end_struct();
    }
    w.field_i64(2, g.total_byte_size);
    w.field_i64(3, g.num_rows);
    if (g.file_offset) w.field_i64(5, *g.file_offset);
    if (g.total_compressed_size) w.field_i64(6, *g.total_compressed_size);
    if (g.ordinal) {
      w.field_header(7, ThriftType::I16);
      // Compact encoding stores 16-bit and 32-bit integers alike, as zigzag varints, so write_i32
      // fits a field declared I16.
      w.write_i32(*g.ordinal);
    }
    w.end_struct();
  }
  // Leaving out an empty text loses nothing: decoding then leaves created_by empty.
  if (!m.created_by.empty()) w.field_binary(6, m.created_by);
  w.end_struct();
}

// Writes whichever headers are set without comparing them with h.type. The caller must set the one
// that matches, or decode_page_header will reject the result. Both page sizes must be known
// beforehand, as they are part of the header.
void encode_page_header(const PageHeader& h, std::vector<uint8_t>& out) {
  ThriftCompactWriter w(out);
  w.begin_struct();
  w.field_i32(1, static_cast<int32_t>(h.type));
  w.field_i32(2, h.uncompressed_page_size);
  w.field_i32(3, h.compressed_page_size);
  if (h.data_page) {
    w.field_struct(5);
    w.field_i32(1, h.data_page->num_values);
    w.field_i32(2, static_cast<int32_t>(h.data_page->encoding));
    w.field_i32(3, static_cast<int32_t>(h.data_page->definition_level_encoding));
    w.field_i32(4, static_cast<int32_t>(h.data_page->repetition_level_encoding));
    w.end_struct();
  }
  if (h.dictionary_page) {
    w.field_struct(7);
    w.field_i32(1, h.dictionary_page->num_values);
    w.field_i32(2, static_cast<int32_t>(h.dictionary_page->encoding));
    w.end_struct();
  }
  if (h.data_page_v2) {
    const DataPageHeaderV2& v2 = *h.data_page_v2;
    w.field_struct(8);
    w.field_i32(1, v2.num_values);
    w.field_i32(2, v2.num_nulls);
    w.field_i32(3, v2.num_rows);
    w.field_i32(4, static_cast<int32_t>(v2.encoding));
    w.field_i32(5, v2.definition_levels_byte_length);
    w.field_i32(6, v2.repetition_levels_byte_length);
    w.field_bool(7, v2.is_compressed);
    w.end_struct();
  }
  w.end_struct();
}

}  // namespace kestrix::replay::parquet
