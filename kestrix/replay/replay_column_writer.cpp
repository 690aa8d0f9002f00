/*
 * Turns the chosen rows of one column into a run of definition levels and a packed list of values,
 * then hands both to the column writer in one call. The column's kind picks the path: scalar and
 * dictionary kinds go through one shared template, while string lists are first rendered as JSON
 * into a local buffer. A level of 1 has a matching entry in the values and a level of 0 has none,
 * so the two lists may differ in length. Rows are indices into the source column and may lie past
 * its end.
 */
#include "kestrix/replay/replay_column_writer.h"

#include <vector>

namespace kestrix::replay {

namespace {

using parquet::Annotation;
using parquet::PhysicalType;

// Levels and values of the scalar kinds: `get` yields the row's optional value.
template <typename V, typename Get, typename Write>
parquet::Status write_scalars(std::span<const uint64_t> rows, Get get, Write write) {
  // Levels get one entry per row and values one per present row: optionals 5, missing, 7 give
  // levels 1, 0, 1 and values 5, 7.
  std::vector<int16_t> levels;
  std::vector<V> values;
  levels.reserve(rows.size());
  values.reserve(rows.size());
  for (uint64_t row : rows) {
    const auto v = get(static_cast<size_t>(row));
    levels.push_back(v ? 1 : 0);
    // For unsigned kinds the cast keeps the bit pattern: a U32 of 4294967295 is stored as -1, and
    // the UInt32 annotation tells a reader to take it as unsigned.
    if (v) values.push_back(static_cast<V>(*v));
  }
  return write(levels, values);
}

}  // namespace

// The physical type chosen here must agree with the write call that write_replay_column makes for
// the same kind, so change both together. Dictionary texts and string lists share the String type
// because they reach the writer as plain text.
std::optional<ReplayParquetType> replay_parquet_type(ReplayColumnKind kind) {
  switch (kind) {
    case ReplayColumnKind::U32: return ReplayParquetType{PhysicalType::Int32, Annotation::UInt32};
    case ReplayColumnKind::Bool: return ReplayParquetType{PhysicalType::Boolean, Annotation::None};
    case ReplayColumnKind::U64: return ReplayParquetType{PhysicalType::Int64, Annotation::UInt64};
    case ReplayColumnKind::F32: return ReplayParquetType{PhysicalType::Float, Annotation::None};
    case ReplayColumnKind::I32: return ReplayParquetType{PhysicalType::Int32, Annotation::None};
    case ReplayColumnKind::String:
    case ReplayColumnKind::SharedString:
    case ReplayColumnKind::StringVec: return ReplayParquetType{PhysicalType::ByteArray, Annotation::String};
    case ReplayColumnKind::Other: return std::nullopt;
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

std::string unsupported_column_text(const ReplayColumnSource& column) {
  return "unsupported replay parquet column type: " + column.debug_text();
}

void append_json_string_list(const ReplayColumnSource& column, size_t row, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '[';
  // A row past the end has no items, so it yields "[]" and the accessor is not called.
  const size_t n = row < column.size() ? column.string_list_size(row) : 0;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0) out += ',';
    out += '"';
    const std::string_view text = column.string_list_item(row, k);
    size_t run = 0;  // start of the characters not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const auto u = static_cast<unsigned char>(c);
      // The test uses the unsigned value because bytes of multi-byte UTF-8 characters can be
      // negative as char and would look like control characters.
      if (u >= 0x20 && c != '"' && c != '\\') continue;
      // Copies the pending plain run in one go, then restarts it after the escaped character. For
      // ab"c the quote at index 2 flushes ab and sets run to 3; the c is copied after the loop.
      out.append(text, run, i - run);
      run = i + 1;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
      }
    }
    // When the last character was escaped, run equals the text's size and this appends nothing.
    out.append(text, run, text.size() - run);
    out += '"';
  }
  out += ']';
}

parquet::Status write_replay_column(parquet::ColumnWriter& writer, const ReplayColumnSource& column,
                                    std::span<const uint64_t> rows) {
  const size_t size = column.size();
  // Rows past the column's end read as missing.
  auto in = [size](size_t row) { return row < size; };
  using L = std::span<const int16_t>;
  switch (column.kind()) {
    case ReplayColumnKind::U32:
      return write_scalars<int32_t>(
          rows, [&](size_t r) { return in(r) ? column.u32_at(r) : std::nullopt; },
          [&](L l, std::span<const int32_t> v) { return writer.write_int32(l, v); });
    case ReplayColumnKind::Bool:
      // Values are held as uint8_t because std::vector<bool> packs its bits and cannot be viewed
      // as a span.
      return write_scalars<uint8_t>(
          rows, [&](size_t r) { return in(r) ? column.bool_at(r) : std::nullopt; },
          [&](L l, std::span<const uint8_t> v) { return writer.write_booleans(l, v); });
    case ReplayColumnKind::U64:
      return write_scalars<int64_t>(
          rows, [&](size_t r) { return in(r) ? column.u64_at(r) : std::nullopt; },
          [&](L l, std::span<const int64_t> v) { return writer.write_int64(l, v); });
    case ReplayColumnKind::F32:
      return write_scalars<float>(
          rows, [&](size_t r) { return in(r) ? column.f32_at(r) : std::nullopt; },
          [&](L l, std::span<const float> v) { return writer.write_floats(l, v); });
    case ReplayColumnKind::I32:
      return write_scalars<int32_t>(
          rows, [&](size_t r) { return in(r) ? column.i32_at(r) : std::nullopt; },
          [&](L l, std::span<const int32_t> v) { return writer.write_int32(l, v); });
    case ReplayColumnKind::String:
      return write_scalars<std::string_view>(
          rows, [&](size_t r) { return in(r) ? column.string_at(r) : std::nullopt; },
          [&](L l, std::span<const std::string_view> v) { return writer.write_byte_arrays(l, v); });
    case ReplayColumnKind::SharedString: {
      const size_t texts = column.dictionary_size();
      return write_scalars<std::string_view>(
          rows,
          [&](size_t r) -> std::optional<std::string_view> {
            if (!in(r)) return std::nullopt;
            const uint32_t id = column.shared_id_at(r);
            // An id with no dictionary entry becomes a null, just like the missing marker, so
            // dictionary_text only sees ids below the dictionary's size.
            if (id == 0xFFFFFFFFu || id >= texts) return std::nullopt;
            return column.dictionary_text(id);
          },
          [&](L l, std::span<const std::string_view> v) { return writer.write_byte_arrays(l, v); });
    }
    case ReplayColumnKind::StringVec: {
      // The JSON texts go into one buffer; views are taken once it has stopped growing.
      std::string texts;
      texts.reserve(128);
      std::vector<size_t> ends;
      ends.reserve(rows.size());
      for (uint64_t row : rows) {
        append_json_string_list(column, static_cast<size_t>(row), texts);
        // Offsets are recorded instead of views because a later append may reallocate the buffer.
        ends.push_back(texts.size());
      }
      // Every row counts as present: a row without a list is written as the text "[]", not as a
      // null.
      std::vector<int16_t> levels(rows.size(), 1);
      std::vector<std::string_view> values;
      values.reserve(rows.size());
      size_t begin = 0;
      for (size_t end : ends) {
        // Each text starts where the previous one ended: for ["a"] followed by [] the ends are 5
        // and 7, giving views of 5 and 2 characters.
        values.emplace_back(texts.data() + begin, end - begin);
        begin = end;
      }
      return writer.write_byte_arrays(levels, values);
    }
    case ReplayColumnKind::Other:
      break;
  }
  return parquet::error(unsupported_column_text(column));
}

parquet::Status write_replay_nulls(parquet::ColumnWriter& writer, size_t count) {
  // All levels are 0, so each call below passes an empty value list whatever the type.
  const std::vector<int16_t> levels(count, 0);
  switch (writer.type()) {
    case PhysicalType::Boolean: return writer.write_booleans(levels, {});
    case PhysicalType::Int32: return writer.write_int32(levels, {});
    case PhysicalType::Int64: return writer.write_int64(levels, {});
    case PhysicalType::Float: return writer.write_floats(levels, {});
    case PhysicalType::Double: return writer.write_doubles(levels, {});
    case PhysicalType::ByteArray: return writer.write_byte_arrays(levels, {});
    case PhysicalType::FixedLenByteArray: return writer.write_fixed_len_byte_arrays(levels, {});
    default: break;
  }
  return parquet::error("column " + writer.field().name + ": no null form for its type");
}

}  // namespace kestrix::replay
