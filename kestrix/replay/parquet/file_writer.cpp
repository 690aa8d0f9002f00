/*
 * Writes a file front to back into a sink: magic, column chunks, then a footer describing them.
 * FileWriter owns one ColumnWriter per field and lends them to one RowGroupWriter at a time; each
 * row group reuses the same column writers. Closing a row group moves its chunk descriptions into
 * the shared metadata, and closing the file encodes that metadata. Row groups must therefore be
 * closed before the next is started or the file is closed.
 */
#include "kestrix/replay/parquet/file_writer.h"

#include <cstring>

namespace kestrix::replay::parquet {

namespace {
constexpr uint8_t kMagic[4] = {'P', 'A', 'R', '1'};
}  // namespace

// A null pointer inside a successful result marks the end; an error means the call came at the
// wrong time. The returned pointer refers into the file's column vector, which is not resized
// after construction.
Result<ColumnWriter*> RowGroupWriter::next_column() {
  if (!side_by_side_.empty()) return error("the row group's columns are filled side by side");
  if (next_ > 0 && !file_->columns_[next_ - 1].is_closed()) {
    return error("column " + file_->columns_[next_ - 1].field().name + " is still open");
  }
  if (next_ == file_->columns_.size()) return static_cast<ColumnWriter*>(nullptr);
  ColumnWriter& column = file_->columns_[next_++];
  column.begin_chunk(file_->out_, chunks_);
  return &column;
}

Result<ColumnWriter*> RowGroupWriter::column(size_t index) {
  std::vector<ColumnWriter>& columns = file_->columns_;
  if (next_ > 0) return error("the row group's columns are filled one after another");
  if (index >= columns.size()) return error("no column " + std::to_string(index));
  // Being non-empty is what marks the group as filled side by side, so next_column() refuses from
  // here on.
  if (side_by_side_.empty()) side_by_side_.assign(columns.size(), false);
  if (!side_by_side_[index]) {
    columns[index].begin_chunk(file_->out_, chunks_);
    side_by_side_[index] = true;
  }
  return &columns[index];
}

// An error return leaves the group registered as open, so the file then accepts neither a new row
// group nor its own close.
Status RowGroupWriter::close() {
  if (!side_by_side_.empty()) {
    for (size_t i = 0; i < side_by_side_.size(); ++i) {
      if (!side_by_side_[i]) return error("column " + file_->columns_[i].field().name + " was not written");
      // Closed in index order, whatever order the columns were filled in, so that chunks line up
      // with the schema.
      VANTORA_TRY(file_->columns_[i].close());
    }
  }
  const std::vector<ColumnWriter>& columns = file_->columns_;
  if (next_ > 0 && !columns[next_ - 1].is_closed()) {
    return error("column " + columns[next_ - 1].field().name + " is still open");
  }
  // Must come before the loop below, which pairs chunks_[i] with columns[i].
  if (chunks_.size() != columns.size()) {
    return error("row group closed after " + std::to_string(chunks_.size()) + " of " +
                 std::to_string(columns.size()) + " columns");
  }
  RowGroup group;
  // The first column sets the row count and the others must match it.
  group.num_rows = chunks_.empty() ? 0 : chunks_[0].meta_data->num_values;
  int64_t compressed = 0;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    const ColumnMetaData& meta = *chunks_[i].meta_data;
    if (meta.num_values != group.num_rows) {
      return error("column " + columns[i].field().name + " has " + std::to_string(meta.num_values) +
                   " rows where column " + columns[0].field().name + " has " + std::to_string(group.num_rows));
    }
    group.total_byte_size += meta.total_uncompressed_size;
    compressed += meta.total_compressed_size;
  }
  group.file_offset = chunks_.empty() ? 0 : chunks_[0].file_offset;
  group.total_compressed_size = compressed;
  group.ordinal = static_cast<int16_t>(file_->metadata_.row_groups.size());
  group.columns = std::move(chunks_);
  file_->metadata_.num_rows += group.num_rows;
  file_->metadata_.row_groups.push_back(std::move(group));
  // No member may be touched after this line.
  file_->open_group_.reset();  // destroys this writer
  return ok();
}

FileWriter::FileWriter(tessel::stream::ByteSink& sink, Schema schema, WriterSettings settings)
    : schema_(std::move(schema)), settings_(std::move(settings)) {
  out_.sink = &sink;
  columns_.reserve(schema_.fields().size());
  // Built from the members, since the constructor's parameters have been moved from.
  for (const Field& f : schema_.fields()) columns_.emplace_back(f, settings_);
  metadata_.version = 1;
  metadata_.schema = schema_.to_elements();
  metadata_.created_by = settings_.created_by;
}

Result<std::unique_ptr<FileWriter>> FileWriter::open(tessel::stream::ByteSink& sink, Schema schema,
                                                     WriterSettings settings) {
  // Tested before the magic goes out, so a refused codec leaves the sink untouched.
  if (settings.codec != Codec::Uncompressed && settings.codec != Codec::Snappy && settings.codec != Codec::Gzip &&
      settings.codec != Codec::Zstd) {
    return error(std::string("compression codec ") + codec_name(settings.codec) + " is not supported");
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<FileWriter> writer(new FileWriter(sink, std::move(schema), std::move(settings)));
  VANTORA_TRY(writer->out_.write(kMagic));
  return writer;
}

Result<RowGroupWriter*> FileWriter::append_row_group() {
  if (closed_) return error("the file is closed");
  if (open_group_) return error("the previous row group is still open");
  open_group_.reset(new RowGroupWriter(*this));
  return open_group_.get();
}

Status FileWriter::close() {
  if (closed_) return error("the file is closed");
  if (open_group_) return error("a row group is still open");
  // Set before writing, so a close that fails cannot be repeated and append a second footer.
  closed_ = true;
  std::vector<uint8_t> footer;
  encode_file_metadata(metadata_, footer);
  // Taken before the length itself is appended, so it covers the encoded metadata alone. It is
  // stored low byte first: 300 becomes 2C 01 00 00. With the magic after it, the file's last 8
  // bytes let a reader find the footer from the end.
  const auto length = static_cast<uint32_t>(footer.size());
  for (int i = 0; i < 4; ++i) footer.push_back(static_cast<uint8_t>(length >> (8 * i)));
  footer.insert(footer.end(), kMagic, kMagic + 4);
  VANTORA_TRY(out_.write(footer));
  if (tessel::Status s = out_.sink->flush(); !s) return error(s.error().display());
  return ok();
}

}  // namespace kestrix::replay::parquet
