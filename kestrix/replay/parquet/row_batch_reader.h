// Column chunks of one row group read together, a batch of whole rows at a time: a batch
// covers the same rows in every column and never crosses a page of any of them, so the
// entries' views stay valid until the next batch. A failure comes out at the row where
// reading the rows one by one, each row's columns in order, would meet it, with the text of
// the first column that fails there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/column_chunk_reader.h"
#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay::parquet {

class RowBatchReader {
 public:
  struct Column {
    std::string name;  // the top-level field, for "column <name> ends after ..."
    ColumnChunkReader reader;
  };

  RowBatchReader(std::vector<Column> columns, int64_t num_rows);
  RowBatchReader(RowBatchReader&&) = default;
  RowBatchReader& operator=(RowBatchReader&&) = default;

  // Moves to the next batch of at most `max_rows` (> 0) rows: true with the batch set, false
  // after the last row once every column is checked for left-over entries. A failure (a
  // column ending early, a malformed page, entries beyond the rows) is the error, and every
  // later call repeats it.
  Result<bool> next(size_t max_rows = ColumnChunkReader::kMaxBatch);
  size_t rows() const { return batch_rows_; }
  // The row index of the batch's first row.
  int64_t first_row() const { return read_; }
  int64_t num_rows() const { return num_rows_; }
  size_t column_count() const { return columns_.size(); }
  // Column c's entries for the batch: rows() of them, the batch's first row at index 0.
  ColumnBatch column(size_t c) const { return columns_[c].reader.batch().from(columns_[c].used); }
  const ColumnChunkReader& reader(size_t c) const { return columns_[c].reader; }

 private:
  struct State : Column {
    size_t used = 0;  // entries of the reader's batch before the current row batch
  };
  std::vector<State> columns_;
  int64_t num_rows_;
  int64_t read_ = 0;  // rows before the current batch
  size_t batch_rows_ = 0;
  bool checked_ = false;
  std::string error_;
};

}  // namespace kestrix::replay::parquet
