// Writer of a whole file over a byte sink: the magic on open, row groups of column chunks
// written column by column in schema order, the footer on close.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kestrix/replay/parquet/column_writer.h"
#include "kestrix/replay/parquet/file_metadata.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/schema.h"
#include "kestrix/replay/parquet/writer_settings.h"
#include "tessel/stream/writer/byte_sink.h"

namespace kestrix::replay::parquet {

class FileWriter;

// One row group: hand out each column's writer in schema order, then close. Or, to fill
// the columns side by side (rows arriving in batches of every column), take each column's
// writer with column() as often as needed; close() then writes every column's chunk, in
// schema order. The two ways do not mix in one row group.
class RowGroupWriter {
 public:
  // The next column's writer, or null once every column has had one. The previous column
  // must have been closed.
  Result<ColumnWriter*> next_column();
  // The writer of the column at `index` in schema order, open until close().
  Result<ColumnWriter*> column(size_t index);
  // Every column written and closed, all with one row count.
  Status close();

 private:
  friend class FileWriter;
  explicit RowGroupWriter(FileWriter& file) : file_(&file) {}

  FileWriter* file_;
  size_t next_ = 0;
  std::vector<bool> side_by_side_;  // columns opened by column()
  std::vector<ColumnChunk> chunks_;
};

class FileWriter {
 public:
  // Writes the magic to `sink`, which must outlive the writer.
  static Result<std::unique_ptr<FileWriter>> open(tessel::stream::ByteSink& sink, Schema schema,
                                                  WriterSettings settings);
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  const Schema& schema() const { return schema_; }
  // Starts a row group; the previous one must be closed. Valid until the next call.
  Result<RowGroupWriter*> append_row_group();
  // Writes the footer and flushes the sink.
  Status close();
  // The footer's content: the row groups closed so far, all of them after close().
  const FileMetaData& metadata() const { return metadata_; }

 private:
  friend class RowGroupWriter;
  FileWriter(tessel::stream::ByteSink& sink, Schema schema, WriterSettings settings);

  Schema schema_;
  WriterSettings settings_;
  FileOutput out_;
  std::vector<ColumnWriter> columns_;
  FileMetaData metadata_;
  std::unique_ptr<RowGroupWriter> open_group_;
  bool closed_ = false;
};

}  // namespace kestrix::replay::parquet
