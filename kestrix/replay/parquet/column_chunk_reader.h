// Decoder of one flat column chunk held in memory: pages are decoded one at a time (v1 and
// v2 data pages, a dictionary page, PLAIN, dictionary and RLE-boolean values, RLE levels)
// and entries come out in batches of typed arrays. Every size and count is checked against
// the bytes that hold it; a malformed chunk stops with an error instead of reading or
// allocating beyond it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/replay/parquet/field_value.h"
#include "kestrix/replay/parquet/file_schema.h"
#include "kestrix/replay/parquet/format.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/rle_hybrid.h"

namespace kestrix::replay::parquet {

// Entries of one column in one call of ColumnChunkReader::read(), all from one page. Entry i
// is a null when defined[i] is 0; otherwise its value, of the reader's values().kind, is
// bits[i] (numbers and booleans, as FieldValue::bits) or bytes[i] (byte arrays, byte-backed
// decimals); the other array holds zeros and empty views, as do null entries. Views into the
// page stay valid until the next read().
struct ColumnBatch {
  size_t size = 0;
  const uint8_t* defined = nullptr;
  const uint64_t* bits = nullptr;
  const std::string_view* bytes = nullptr;
  // Dictionary-coded pages: the dictionary entry of each value (0 for nulls); null otherwise.
  const uint32_t* dictionary_index = nullptr;

  // The same entries from `first` on.
  ColumnBatch from(size_t first) const;
};

// How a leaf's values come out: their kind and whether they are bytes or numbers.
struct LeafValues {
  FieldKind kind = FieldKind::Null;
  bool bytes = false;
  int8_t scale = 0;  // decimals
  int8_t precision = 0;

  LeafValues() = default;
  explicit LeafValues(const LeafColumn& leaf);
  FieldValue value(const ColumnBatch& batch, size_t i) const {
    if (batch.defined[i] == 0) return FieldValue::null();
    return bytes ? FieldValue{kind, scale, precision, 0, batch.bytes[i]}
                 : FieldValue{kind, scale, precision, batch.bits[i], {}};
  }
};

// Reads PLAIN values of one leaf column from a byte range.
class PlainDecoder {
 public:
  PlainDecoder() = default;
  PlainDecoder(const LeafColumn& leaf, std::span<const uint8_t> data) : leaf_(&leaf), data_(data) {}

  // Decodes the values of the n entries whose `defined` flag is set (every entry when
  // `defined` is null) into their places of `bits` or `bytes`. Returns n, or the entry whose
  // value ends early or is invalid (error() says).
  size_t decode(const uint8_t* defined, size_t n, uint64_t* bits, std::string_view* bytes);
  const char* error() const { return error_; }

 private:
  template <typename Value>
  size_t decode_each(const uint8_t* defined, size_t n, Value value);

  const LeafColumn* leaf_ = nullptr;
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  uint64_t bit_ = 0;  // booleans: next bit
  const char* error_ = nullptr;
};

class ColumnChunkReader {
 public:
  // Most entries one read() decodes.
  static constexpr size_t kMaxBatch = 1024;

  // `chunk` holds the chunk's pages; `num_values` is what the metadata promises.
  ColumnChunkReader(const LeafColumn& leaf, Codec codec, std::vector<uint8_t> chunk, int64_t num_values);
  ColumnChunkReader(ColumnChunkReader&&) = default;

  const LeafValues& values() const { return values_; }
  // Decodes the next entries, at most `max` (and kMaxBatch) and never beyond the current
  // page. Returns how many (> 0) with batch() filled, or 0 at the end of the chunk or on a
  // failure (failed() tells). Entries before a malformed one come out first; the failure is
  // then the result of the next call.
  size_t read(size_t max);
  const ColumnBatch& batch() const { return batch_; }
  // Entries of the dictionary-coded pages index a dictionary of this many entries.
  size_t dictionary_size() const { return dictionary_count_; }
  bool failed() const { return !error_.empty(); }
  // "column <name>: <what went wrong>"
  const std::string& error() const { return error_; }
  // Checks that no entry is left once the row group's rows are read.
  Status check_exhausted();

 private:
  bool load_page();
  bool load_dictionary(const struct PageHeader& header, std::span<const uint8_t> body);
  bool start_values(int32_t encoding, std::span<const uint8_t> values);
  // Fills the values of the first n entries (levels known); returns n or the failing entry.
  size_t decode_values(size_t n, bool any_null, std::string& failure);
  size_t decode_all_indexed(size_t n, std::string& failure);
  size_t decode_indexed(size_t n, std::string& failure);
  const char* indices_failure() const;
  bool fail(const std::string& what);
  // The page body after decompression (a view into chunk_ when uncompressed).
  bool page_bytes(std::span<const uint8_t> stored, size_t uncompressed_size, std::vector<uint8_t>& buffer,
                  std::span<const uint8_t>& out);

  const LeafColumn* leaf_;
  LeafValues values_;
  Codec codec_;
  std::vector<uint8_t> chunk_;
  size_t pos_ = 0;  // next page header
  int64_t values_left_in_chunk_;
  std::string error_;

  // Current data page.
  uint64_t page_left_ = 0;  // entries left in the page
  RleHybridDecoder levels_;
  enum class ValueMode : uint8_t { Plain, Dictionary, RleBoolean } mode_ = ValueMode::Plain;
  PlainDecoder plain_;
  RleHybridDecoder indices_;
  std::vector<uint8_t> page_buffer_;

  // The entries of the last read() (kMaxBatch each) and the levels and indices it decoded.
  ColumnBatch batch_;
  std::vector<uint32_t> levels_scratch_;
  std::vector<uint32_t> indices_scratch_;
  std::vector<uint8_t> defined_;
  std::vector<uint64_t> bits_;
  std::vector<std::string_view> bytes_;
  std::vector<uint32_t> dictionary_indices_;

  // Dictionary, once its page is read: byte entries are views into dictionary_buffer_.
  bool has_dictionary_ = false;
  size_t dictionary_count_ = 0;
  std::vector<uint8_t> dictionary_buffer_;
  std::vector<uint64_t> dictionary_bits_;
  std::vector<std::string_view> dictionary_bytes_;
};

}  // namespace kestrix::replay::parquet
