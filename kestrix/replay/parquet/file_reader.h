// Reader of a file through a byte source of known size: the footer on open, then row groups
// whose column chunks are checked against the schema and the file before any is read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/file_metadata.h"
#include "kestrix/replay/parquet/file_schema.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/row_iterator.h"
#include "tessel/stream/reader/byte_source.h"

namespace kestrix::replay::parquet {

// Footers larger than this are refused (a replay file's footer is some tens of KiB).
inline constexpr uint64_t kMaxFooterSize = uint64_t{16} << 20;

class RowGroupReader {
 public:
  int64_t num_rows() const { return group_->num_rows; }
  const FileSchema& schema() const { return *schema_; }
  // Reads the row group's column chunks and starts decoding them.
  Result<RowIterator> rows() const;
  // Reads the column chunk of one plain top-level field (an index into schema().fields) and
  // starts decoding it; fails with "column <name>: " and the cause.
  Result<ColumnChunkReader> column(size_t field) const;

 private:
  friend class FileReader;
  RowGroupReader(tessel::stream::ByteSource& source, const FileSchema& schema, const RowGroup& group,
                 std::vector<size_t> chunk_starts)
      : source_(&source), schema_(&schema), group_(&group), chunk_starts_(std::move(chunk_starts)) {}

  tessel::stream::ByteSource* source_;
  const FileSchema* schema_;
  const RowGroup* group_;
  std::vector<size_t> chunk_starts_;  // per leaf: where its first page starts
};

class FileReader {
 public:
  // Reads and checks the footer. The source must outlive the reader and everything it
  // hands out; the reader must not move while a RowGroupReader of it is in use.
  static Result<std::unique_ptr<FileReader>> open(tessel::stream::ByteSource& source);

  const FileMetaData& metadata() const { return metadata_; }
  const FileSchema& schema() const { return schema_; }
  size_t num_row_groups() const { return metadata_.row_groups.size(); }
  // Checks the row group's chunks (types, codecs, byte ranges) against the schema and file.
  Result<RowGroupReader> row_group(size_t index) const;

 private:
  FileReader(tessel::stream::ByteSource& source, uint64_t data_end) : source_(&source), data_end_(data_end) {}

  tessel::stream::ByteSource* source_;
  uint64_t data_end_;  // where the footer starts: no page may reach beyond it
  FileMetaData metadata_;
  FileSchema schema_;
};

// Reads exactly out.size() bytes at `offset`.
Status read_exact(tessel::stream::ByteSource& source, uint64_t offset, std::span<uint8_t> out);

}  // namespace kestrix::replay::parquet
