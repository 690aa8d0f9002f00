// Writer of one column chunk: encodes the levels and values given to it into v1 data pages
// (dictionary-coded while the dictionary stays small) and compresses each page as soon as it
// is full, so that a chunk in progress holds its finished pages compressed and only the open
// page's values as given; on close() it writes the dictionary page and the data pages to the
// file and returns the chunk's metadata. A dictionary that holds more entries than repeats
// when the first page is finished, or that outgrows its limit before, is dropped (every page
// PLAIN); one that outgrows its limit later stays for the pages made so far, and the later
// pages are PLAIN.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrix/replay/parquet/file_metadata.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/schema.h"
#include "kestrix/replay/parquet/writer_settings.h"
#include "tessel/stream/writer/byte_sink.h"

namespace kestrix::replay::parquet {

// The file being written: a sink and the offset of its end.
struct FileOutput {
  tessel::stream::ByteSink* sink = nullptr;
  uint64_t offset = 0;

  Status write(std::span<const uint8_t> bytes);
};

class ColumnWriter {
 public:
  ColumnWriter(const Field& field, const WriterSettings& settings);
  ColumnWriter(const ColumnWriter&) = delete;
  ColumnWriter& operator=(const ColumnWriter&) = delete;
  ColumnWriter(ColumnWriter&&) = default;

  const Field& field() const { return *field_; }
  PhysicalType type() const { return field_->type; }
  uint64_t rows() const { return rows_; }

  // One batch of rows. An optional column takes one definition level per row (1 present,
  // 0 null) and one value per present row; a required column takes no levels and one value
  // per row. The call must match the column's physical type.
  Status write_booleans(std::span<const int16_t> levels, std::span<const uint8_t> values);
  Status write_int32(std::span<const int16_t> levels, std::span<const int32_t> values);
  Status write_int64(std::span<const int16_t> levels, std::span<const int64_t> values);
  Status write_floats(std::span<const int16_t> levels, std::span<const float> values);
  Status write_doubles(std::span<const int16_t> levels, std::span<const double> values);
  Status write_byte_arrays(std::span<const int16_t> levels, std::span<const std::string_view> values);
  // Each value exactly the field's type_length bytes.
  Status write_fixed_len_byte_arrays(std::span<const int16_t> levels, std::span<const std::string_view> values);

  // Writes the chunk at the file's end, hands its metadata to the row group and clears the
  // buffers (keeping their capacity).
  Status close();
  bool is_closed() const { return out_ == nullptr; }

  // Row-group side: where the next chunk goes.
  void begin_chunk(FileOutput& out, std::vector<ColumnChunk>& chunks) {
    out_ = &out;
    chunks_ = &chunks;
  }

 private:
  Status check_batch(PhysicalType wanted, std::span<const int16_t> levels, size_t values);
  void add_value(std::string_view raw);
  uint32_t dictionary_index(std::string_view raw);
  void fall_back_to_plain();
  std::string_view dictionary_entry(uint32_t index) const;
  // Compresses a page and appends it, with its header, to `to`; counts its sizes into `meta`.
  Status encode_page(PageHeader& header, std::vector<uint8_t>& body, std::vector<uint8_t>& to, ColumnMetaData& meta);
  void encode_values(size_t begin, size_t end, std::vector<uint8_t>& body);
  // Finishes the open page's pages: every full one, or (`all`) every row given so far.
  Status finish_pages(bool all);
  Status finish_page(size_t rows, size_t values);  // from page_row_ and page_value_ on

  Result<ColumnChunk> write_chunk(FileOutput& out);
  void reset();

  const Field* field_;
  const WriterSettings* settings_;
  FileOutput* out_ = nullptr;
  std::vector<ColumnChunk>* chunks_ = nullptr;
  bool optional_;
  uint64_t rows_ = 0;
  // The rows given since the last finished page: their levels (optional columns) or count.
  std::vector<uint32_t> levels_;
  uint64_t open_rows_ = 0;
  size_t open_bytes_ = 0;  // their values' encoded size, as a page counts it
  // PLAIN form: the encoded bytes and each value's end offset (booleans one byte each).
  std::vector<uint8_t> plain_;
  std::vector<uint64_t> plain_ends_;
  // The finished data pages (headers and compressed bodies) and their sizes.
  std::vector<uint8_t> pages_;
  ColumnMetaData pages_meta_;
  bool dictionary_pages_ = false;  // a finished page is dictionary-coded
  bool pages_finished_ = false;
  // While pages are finished: where the next page begins among the open rows and values.
  size_t page_row_ = 0;
  size_t page_value_ = 0;
  // Dictionary form, while use_dictionary_.
  bool use_dictionary_;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> dictionary_index_;  // byte arrays
  // Fixed-width numbers, by their bits: open addressing, as a column of positions or angles
  // may hold a new value in nearly every row.
  class NumericIndex {
   public:
    // The index of `key`, after storing `next` for it when it is new (`inserted` then true).
    uint32_t find_or_insert(uint64_t key, uint32_t next, bool& inserted);
    void clear();

   private:
    void grow();

    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;  // kEmpty where no key is stored
    size_t size_ = 0;
    int shift_ = 64;
  };
  NumericIndex numeric_index_;
  std::vector<uint8_t> dictionary_plain_;
  std::vector<uint64_t> dictionary_ends_;
  std::vector<uint32_t> indices_;
  // Scratch reused between pages.
  std::vector<uint8_t> body_;
  std::vector<uint8_t> compressed_;
  std::vector<uint8_t> header_bytes_;
};

}  // namespace kestrix::replay::parquet
