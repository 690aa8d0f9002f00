/*
 * Opens a Parquet file from its two ends, decodes the footer and hands out readers that load
 * column chunks on demand. Opening checks the magic bytes and footer length before it allocates,
 * then decodes the metadata and turns it into a schema. Selecting a row group checks each chunk's
 * type, codec and byte range and records where it starts; only then can its columns be read, since
 * the column code relies on those checks. Row group readers point into the file reader's metadata
 * and schema, so they share its lifetime.
 */
#include "kestrix/replay/parquet/file_reader.h"

#include <cstring>

#include "kestrix/replay/parquet/codec.h"

namespace kestrix::replay::parquet {

namespace {

std::string text(uint64_t n) { return std::to_string(n); }

std::string path_text(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& p : path) out += (out.empty() ? "" : ".") + p;
  return out;
}

}  // namespace

// Loops because a source may return fewer bytes than asked for; a read of 0 bytes before `out` is
// full counts as a premature end. An empty `out` only seeks.
Status read_exact(tessel::stream::ByteSource& source, uint64_t offset, std::span<uint8_t> out) {
  if (tessel::Status s = source.seek(offset); !s) return error(s.error().display());
  size_t done = 0;
  while (done < out.size()) {
    tessel::Result<size_t> n = source.read(out.subspan(done));
    if (!n) return error(n.error().display());
    if (*n == 0) return error("file ends early");
    done += *n;
  }
  return ok();
}

Result<std::unique_ptr<FileReader>> FileReader::open(tessel::stream::ByteSource& source) {
  const std::optional<uint64_t> size = source.size();
  if (!size) return error("file size unknown");
  // 12 bytes are the two 4-byte magics plus the 4-byte footer length. The check also keeps the
  // unsigned `*size - 8` and `*size - 12` below from wrapping.
  if (*size < 12) return error("file of " + text(*size) + " bytes is too small to be a parquet file");
  uint8_t head[4];
  uint8_t tail[8];
  VANTORA_TRY(read_exact(source, 0, head));
  VANTORA_TRY(read_exact(source, *size - 8, tail));
  // Tested ahead of the general magic check, which would otherwise report an encrypted footer as
  // not being a parquet file.
  if (std::memcmp(tail + 4, "PARE", 4) == 0) return error("encrypted parquet files are not supported");
  if (std::memcmp(head, "PAR1", 4) != 0 || std::memcmp(tail + 4, "PAR1", 4) != 0) {
    return error("not a parquet file (magic bytes missing)");
  }
  uint32_t footer_length;
  std::memcpy(&footer_length, tail, 4);
  // In a file of 100 bytes the footer may take at most 88, which puts its start at 100 - 8 - 88 =
  // 4, just behind the leading magic.
  if (footer_length > *size - 12) {
    return error("footer length " + text(footer_length) + " exceeds the file of " + text(*size) + " bytes");
  }
  if (footer_length > kMaxFooterSize) return error("footer of " + text(footer_length) + " bytes is too large");
  std::vector<uint8_t> footer(footer_length);
  const uint64_t footer_start = *size - 8 - footer_length;
  VANTORA_TRY(read_exact(source, footer_start, footer));

  std::unique_ptr<FileReader> reader(new FileReader(source, footer_start));
  VANTORA_ASSIGN_OR_RETURN(reader->metadata_, decode_file_metadata(footer));
  if (reader->metadata_.encrypted) return error("encrypted parquet files are not supported");
  VANTORA_ASSIGN_OR_RETURN(reader->schema_, interpret_schema(reader->metadata_.schema));
  const size_t leaves = reader->schema_.leaves.size();
  // Chunks are matched to leaves by position alone, so equal counts are what make indexing both
  // lists with one number valid later on.
  for (size_t i = 0; i < reader->metadata_.row_groups.size(); ++i) {
    const RowGroup& g = reader->metadata_.row_groups[i];
    if (g.columns.size() != leaves) {
      return error("row group " + text(i) + " has " + text(g.columns.size()) + " column chunks for " + text(leaves) +
                   " columns");
    }
    if (g.num_rows < 0) return error("row group " + text(i) + " has a negative row count");
  }
  return reader;
}

Result<RowGroupReader> FileReader::row_group(size_t index) const {
  if (index >= metadata_.row_groups.size()) {
    return error("row group " + text(index) + " of " + text(metadata_.row_groups.size()) + " does not exist");
  }
  const RowGroup& group = metadata_.row_groups[index];
  std::vector<size_t> starts;
  starts.reserve(group.columns.size());
  uint64_t chunk_bytes = 0;
  for (size_t i = 0; i < group.columns.size(); ++i) {
    const LeafColumn& leaf = schema_.leaves[i];
    const std::string where = "column " + path_text(leaf.path) + ": ";
    const ColumnChunk& chunk = group.columns[i];
    if (chunk.has_file_path) return error(where + "chunks in other files are not supported");
    if (!chunk.meta_data) return error(where + "chunk without metadata");
    const ColumnMetaData& m = *chunk.meta_data;
    if (m.type != leaf.physical) {
      return error(where + "chunk of type " + physical_type_name(m.type) + " for a column of type " +
                   physical_type_name(leaf.physical));
    }
    if (!is_supported_codec(m.codec)) {
      return error(where + "compression codec " + codec_name(m.codec) + " is not supported");
    }
    if (m.num_values < 0) return error(where + "negative value count");
    // The chunk starts at its dictionary page when it has one (an offset of 0 means none).
    int64_t start = m.data_page_offset;
    // With data pages at 900, a dictionary at 500 moves the start to 500, while an offset of 0 or
    // 950 leaves it at 900.
    if (m.dictionary_page_offset && *m.dictionary_page_offset >= 4 && *m.dictionary_page_offset < start) {
      start = *m.dictionary_page_offset;
    }
    // The sign checks come first so that the casts to unsigned cannot turn a negative number into
    // a huge one. Subtracting instead of adding start and size avoids overflow: with data ending
    // at 1000, a chunk at 900 may have 100 bytes but not 101.
    if (start < 4 || m.total_compressed_size < 0 || static_cast<uint64_t>(start) > data_end_ ||
        static_cast<uint64_t>(m.total_compressed_size) > data_end_ - static_cast<uint64_t>(start)) {
      return error(where + "chunk at " + std::to_string(start) + " of " + std::to_string(m.total_compressed_size) +
                   " bytes lies outside the file's data");
    }
    starts.push_back(static_cast<size_t>(start));
    // Chunks never share bytes, so together they fit the data; this bounds what reading the
    // row group can allocate by the file's size.
    chunk_bytes += static_cast<uint64_t>(m.total_compressed_size);
    if (chunk_bytes > data_end_) return error("row group " + text(index) + ": column chunks larger than the file's data");
  }
  return RowGroupReader(*source_, schema_, group, std::move(starts));
}

// `field_index` is not range-checked, so the caller must keep it below the number of fields.
// Dereferencing `meta_data` relies on `row_group` having refused chunks without it.
Result<ColumnChunkReader> RowGroupReader::column(size_t field_index) const {
  const TopField& field = schema_->fields[field_index];
  if (field.shape != TopField::Shape::Primitive) return error("column " + field.name + ": a nested field is not decoded");
  const LeafColumn& leaf = schema_->leaves[field.first_leaf];
  const ColumnMetaData& m = *group_->columns[field.first_leaf].meta_data;
  std::vector<uint8_t> chunk(static_cast<size_t>(m.total_compressed_size));
  if (Status st = read_exact(*source_, chunk_starts_[field.first_leaf], chunk); !st) {
    return error("column " + field.name + ": " + st.error().message);
  }
  return ColumnChunkReader(leaf, m.codec, std::move(chunk), m.num_values);
}

Result<RowIterator> RowGroupReader::rows() const {
  std::vector<RowIterator::Source> sources;
  sources.reserve(schema_->fields.size());
  for (size_t i = 0; i < schema_->fields.size(); ++i) {
    const TopField& field = schema_->fields[i];
    RowIterator::Source s;
    s.name = field.name;
    s.shape = field.shape;
    if (field.shape == TopField::Shape::Primitive) {
      // One failing column fails the whole call. Nested fields get no reader, only their leaf
      // paths joined as in "a.b, a.c", so `reader` holds one element or none.
      VANTORA_ASSIGN_OR_RETURN(ColumnChunkReader reader, column(i));
      s.reader.push_back(std::move(reader));
    } else {
      for (size_t k = 0; k < field.leaf_count; ++k) {
        if (k > 0) s.nested_columns += ", ";
        s.nested_columns += path_text(schema_->leaves[field.first_leaf + k].path);
      }
    }
    sources.push_back(std::move(s));
  }
  return RowIterator(std::move(sources), group_->num_rows);
}

}  // namespace kestrix::replay::parquet
