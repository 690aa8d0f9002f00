/*
 * Cuts several column readers' output into batches that cover the same rows in each column. A call
 * of next first retires the previous batch by advancing every column's used count, then refills
 * the columns whose decoded entries are spent and takes the shortest remainder as the new size.
 */
#include "kestrix/replay/parquet/row_batch_reader.h"

#include <algorithm>

namespace kestrix::replay::parquet {

RowBatchReader::RowBatchReader(std::vector<Column> columns, int64_t num_rows) : num_rows_(num_rows) {
  columns_.reserve(columns.size());
  for (Column& c : columns) columns_.push_back(State{std::move(c), 0});
}

Result<bool> RowBatchReader::next(size_t max_rows) {
  if (!error_.empty()) return error(error_);
  // Must precede the reset of batch_rows_, which in turn keeps a repeated call at the end from
  // advancing twice.
  for (State& c : columns_) c.used += batch_rows_;
  read_ += static_cast<int64_t>(batch_rows_);
  batch_rows_ = 0;
  if (read_ >= num_rows_) {
    if (!checked_) {
      checked_ = true;
      for (State& c : columns_) {
        if (Status st = c.reader.check_exhausted(); !st) {
          error_ = st.error().message;
          return error(error_);
        }
      }
    }
    return false;
  }
  const auto left = static_cast<uint64_t>(num_rows_ - read_);
  size_t rows = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(max_rows, 1), left));
  // Columns run dry one after the other in their order, so the first to fail at this row is
  // the one reported.
  for (State& c : columns_) {
    if (c.used == c.reader.batch().size) {
      c.used = 0;
      if (c.reader.read(static_cast<size_t>(std::min<uint64_t>(left, ColumnChunkReader::kMaxBatch))) == 0) {
        error_ = c.reader.failed() ? c.reader.error()
                                   : "column " + c.name + " ends after " + std::to_string(read_) + " of " +
                                         std::to_string(num_rows_) + " rows";
        return error(error_);
      }
    }
    // With 3 entries left in one column, 5 in another and max_rows 4, the batch is 3 rows.
    rows = std::min(rows, c.reader.batch().size - c.used);
  }
  batch_rows_ = rows;
  return true;
}

}  // namespace kestrix::replay::parquet
