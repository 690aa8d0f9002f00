// Decoder of one flat column chunk held in memory: pages are decoded one at a time (v1 and
// v2 data pages, a dictionary page, PLAIN, dictionary and RLE-boolean values, RLE levels)
// and entries come out one by one. Every size and count is checked against the bytes that
// hold it; a malformed chunk stops with an error instead of reading or allocating beyond it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/field_value.h"
#include "kestrix/replay/parquet/file_schema.h"
#include "kestrix/replay/parquet/format.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/rle_hybrid.h"

namespace kestrix::replay::parquet {

// Reads PLAIN values of one leaf column from a byte range.
class PlainDecoder {
 public:
  PlainDecoder() = default;
  PlainDecoder(const LeafColumn& leaf, std::span<const uint8_t> data) : leaf_(&leaf), data_(data) {}

  // The next value; false when the data ends early or holds an invalid value (error() says).
  bool next(FieldValue& out);
  const char* error() const { return error_; }

 private:
  const LeafColumn* leaf_ = nullptr;
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  uint64_t bit_ = 0;  // booleans: next bit
  const char* error_ = nullptr;
};

class ColumnChunkReader {
 public:
  // `chunk` holds the chunk's pages; `num_values` is what the metadata promises.
  ColumnChunkReader(const LeafColumn& leaf, Codec codec, std::vector<uint8_t> chunk, int64_t num_values);
  ColumnChunkReader(ColumnChunkReader&&) = default;

  // The next entry (a null or a value); false at the end of the chunk or on a failure.
  bool next(FieldValue& out);
  bool failed() const { return !error_.empty(); }
  // "column <name>: <what went wrong>"
  const std::string& error() const { return error_; }
  // Checks that no entry is left once the row group's rows are read.
  Status check_exhausted();

 private:
  bool load_page();
  bool load_dictionary(const struct PageHeader& header, std::span<const uint8_t> body);
  bool start_values(int32_t encoding, std::span<const uint8_t> values);
  bool next_level(uint32_t& level);
  bool next_index(uint32_t& index);
  bool fail(const std::string& what);
  // The page body after decompression (a view into chunk_ when uncompressed).
  bool page_bytes(std::span<const uint8_t> stored, size_t uncompressed_size, std::vector<uint8_t>& buffer,
                  std::span<const uint8_t>& out);

  static constexpr size_t kBatch = 1024;

  const LeafColumn* leaf_;
  Codec codec_;
  std::vector<uint8_t> chunk_;
  size_t pos_ = 0;  // next page header
  int64_t values_left_in_chunk_;
  std::string error_;

  // Current data page.
  uint64_t page_left_ = 0;  // entries left in the page
  RleHybridDecoder levels_;
  std::array<uint32_t, kBatch> level_batch_;
  size_t level_pos_ = 0, level_count_ = 0;
  enum class ValueMode : uint8_t { Plain, Dictionary, RleBoolean } mode_ = ValueMode::Plain;
  PlainDecoder plain_;
  RleHybridDecoder indices_;
  std::array<uint32_t, kBatch> index_batch_;
  size_t index_pos_ = 0, index_count_ = 0;
  std::vector<uint8_t> page_buffer_;

  // Dictionary, once its page is read: entries are views into dictionary_buffer_.
  bool has_dictionary_ = false;
  std::vector<uint8_t> dictionary_buffer_;
  std::vector<FieldValue> dictionary_;
};

}  // namespace kestrix::replay::parquet
