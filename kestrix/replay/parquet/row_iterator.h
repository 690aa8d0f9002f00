// Rows of one row group over all its top-level fields, in schema order. Each row is a list
// of (name, value) fields that stays valid until the next call of next(). The plain columns
// are decoded a batch of rows at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/replay/parquet/column_chunk_reader.h"
#include "kestrix/replay/parquet/field_value.h"
#include "kestrix/replay/parquet/file_schema.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/row_batch_reader.h"

namespace kestrix::replay::parquet {

struct RowField {
  std::string_view name;
  FieldValue value;
};

class RowIterator {
 public:
  // One reader per top-level field: a decoder for a plain column, none for a nested field
  // (whose rows read as a Group, List or Map value naming its columns).
  struct Source {
    std::string name;
    TopField::Shape shape = TopField::Shape::Primitive;
    std::string nested_columns;  // nested fields: "a, b.c"
    std::vector<ColumnChunkReader> reader;  // empty or one
  };

  RowIterator(std::vector<Source> sources, int64_t num_rows);
  RowIterator(RowIterator&&) = default;
  RowIterator& operator=(RowIterator&&) = default;

  // Moves to the next row: true with row() filled, false after the last row. A failure
  // (a column ending early or a malformed page) is the error, and every later call repeats it.
  Result<bool> next();
  std::span<const RowField> row() const { return row_; }
  size_t column_count() const { return fields_.size(); }
  int64_t num_rows() const { return batches_.num_rows(); }

 private:
  static constexpr size_t kNested = static_cast<size_t>(-1);
  struct FieldSource {
    std::string name;
    std::string nested_columns;
    size_t column = kNested;  // the decoded column of a plain field
    LeafValues values;
  };

  std::vector<FieldSource> fields_;
  RowBatchReader batches_;
  std::vector<ColumnBatch> batch_;  // per decoded column, for the current row batch
  size_t row_in_batch_ = 0;
  std::vector<RowField> row_;
};

}  // namespace kestrix::replay::parquet
