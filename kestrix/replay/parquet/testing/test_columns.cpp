/*
 * Turns columns of optional values into a Parquet file in memory. test_field makes the checked
 * field of a column, and write_file builds the schema, opens a writer on a memory sink and feeds
 * each row group through write_rows. That helper splits a range of rows into definition levels and
 * a dense list of non-null values. Row numbers run over the whole file, so the group sizes
 * together must not exceed the values each column holds.
 */
#include "kestrix/replay/parquet/testing/test_columns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kestrix/replay/parquet/file_writer.h"
#include "tessel/stream/writer/memory_sinks.h"

namespace kestrix::replay::parquet::testing {

namespace {

// Writes the rows [begin, end) of one column through its typed writer in one batch.
Status write_rows(ColumnWriter& w, const TestColumn& col, size_t begin, size_t end) {
  const bool optional = col.field.repetition == Repetition::Optional;
  std::vector<int16_t> levels;
  // Bytes rather than vector<bool>, which packs its bits and has no contiguous array to pass on.
  std::vector<uint8_t> bools;
  std::vector<int32_t> i32;
  std::vector<int64_t> i64;
  std::vector<float> f32;
  std::vector<double> f64;
  // These views point into the strings of col.values, which outlive the write call.
  std::vector<std::string_view> bytes;
  for (size_t r = begin; r < end; ++r) {
    const std::optional<Value>& v = col.values[r];
    // Nulls leave a level but no value: the rows 5, null, 7 give levels 1, 0, 1 and values 5, 7. A
    // required column sends no levels, so each of its rows must hold a value.
    if (optional) levels.push_back(v ? 1 : 0);
    if (!v) continue;
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, bool>) bools.push_back(x);
          if constexpr (std::is_same_v<X, int32_t>) i32.push_back(x);
          if constexpr (std::is_same_v<X, int64_t>) i64.push_back(x);
          if constexpr (std::is_same_v<X, float>) f32.push_back(x);
          if constexpr (std::is_same_v<X, double>) f64.push_back(x);
          if constexpr (std::is_same_v<X, std::string>) bytes.push_back(x);
        },
        *v);
  }
  // The field's physical type picks the list to send, while the variant picked the list to fill.
  // The two must agree: an int64_t value in an INT32 column would land in a list that is not sent.
  switch (col.field.type) {
    case PhysicalType::Boolean: return w.write_booleans(levels, bools);
    case PhysicalType::Int32: return w.write_int32(levels, i32);
    case PhysicalType::Int64: return w.write_int64(levels, i64);
    case PhysicalType::Float: return w.write_floats(levels, f32);
    case PhysicalType::Double: return w.write_doubles(levels, f64);
    case PhysicalType::ByteArray: return w.write_byte_arrays(levels, bytes);
    case PhysicalType::FixedLenByteArray: return w.write_fixed_len_byte_arrays(levels, bytes);
    default: return error("unexpected type");
  }
}

}  // namespace

// The reason is printed before the abort, which would otherwise end the program without saying
// which field was refused.
Field test_field(std::string name, PhysicalType type, Annotation annotation, Repetition repetition,
                 FieldOptions options) {
  Result<Field> f = make_field(std::move(name), type, annotation, repetition, options);
  if (!f) {
    std::fprintf(stderr, "test field refused: %s\n", f.error().message.c_str());
    std::abort();
  }
  return *f;
}

// Low byte first, so 0x3C00 gives 00 3C. The braces list two characters, which keeps a zero byte
// as part of the string.
std::string half_bytes(uint16_t bits) {
  return std::string{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

Result<std::vector<uint8_t>> write_file(const std::vector<TestColumn>& columns, const std::vector<size_t>& group_sizes,
                                        const WriterSettings& settings, size_t batch_rows) {
  std::vector<Field> fields;
  for (const TestColumn& c : columns) fields.push_back(c.field);
  VANTORA_ASSIGN_OR_RETURN(Schema schema, Schema::message("replay", fields));
  tessel::stream::VectorSink sink;
  VANTORA_ASSIGN_OR_RETURN(std::unique_ptr<FileWriter> writer, FileWriter::open(sink, schema, settings));
  size_t row = 0;
  for (size_t size : group_sizes) {
    VANTORA_ASSIGN_OR_RETURN(RowGroupWriter* group, writer->append_row_group());
    if (batch_rows > 0) {
      // Five rows in batches of two are written as 0 to 2, 2 to 4 and 4 to 5. The test from == row
      // lets an empty group through once, so its columns still get a write call with no rows.
      for (size_t from = row; from == row || from < row + size; from += batch_rows) {
        const size_t to = std::min(from + batch_rows, row + size);
        for (size_t i = 0; i < columns.size(); ++i) {
          VANTORA_ASSIGN_OR_RETURN(ColumnWriter* w, group->column(i));
          VANTORA_TRY(write_rows(*w, columns[i], from, to));
        }
      }
      VANTORA_TRY(group->close());
      row += size;
      continue;
    }
    for (const TestColumn& c : columns) {
      VANTORA_ASSIGN_OR_RETURN(ColumnWriter* w, group->next_column());
      if (w == nullptr) return error("writer ran out of columns");
      // Rounds down: five rows split into two and three, and a single row into an empty first call
      // and one row.
      const size_t half = row + size / 2;
      VANTORA_TRY(write_rows(*w, c, row, half));
      VANTORA_TRY(write_rows(*w, c, half, row + size));
      VANTORA_TRY(w->close());
    }
    // Once each column has been written, the writer must answer with null; another column would
    // mean that it and the schema disagree on the count.
    VANTORA_ASSIGN_OR_RETURN(ColumnWriter* extra, group->next_column());
    if (extra != nullptr) return error("writer offered an extra column");
    VANTORA_TRY(group->close());
    row += size;
  }
  VANTORA_TRY(writer->close());
  return sink.take();
}

}  // namespace kestrix::replay::parquet::testing
