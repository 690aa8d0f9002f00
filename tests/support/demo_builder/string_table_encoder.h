// Writes the string-table entry bit stream of create and update messages, with switches for
// encodings a plain encoder never emits but real files use (key back-references, compressed values).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "tessel/error.h"
#include "tests/support/demo_builder/demo_script.h"

namespace vantora::testing {

struct StringTableEncoding {
  // Keys that share a prefix with one of the last 32 keys of the same message are written as
  // a back-reference (slot, prefix length) plus the rest.
  bool key_history = false;
  // Values of at least `compress_min_bytes` bytes are Snappy-compressed; needs flags bit 0,
  // which makes every variable-size value carry a compression bit.
  bool compress_values = false;
  size_t compress_min_bytes = 32;
};

// Stateful per table: the entry index and the key history of one message, like the reader's.
class StringTableEncoder {
 public:
  StringTableEncoder(const StringTableSpec& table, StringTableEncoding encoding);

  // Encodes `entries` as one message's entry stream into `out` (replaced). Fails with IoError
  // for a value that does not fit the table's value format (fixed size, 17-bit lengths).
  tessel::Status encode(std::span<const StringEntry> entries, std::vector<uint8_t>& out);

  // Entries written through back-references so far (tests check the switch took effect).
  uint64_t back_references() const { return back_references_; }
  uint64_t compressed_values() const { return compressed_values_; }

 private:
  bool fixed_ = false;
  int32_t fixed_bits_ = 0;
  bool flag_compression_ = false;
  bool varint_lengths_ = true;
  StringTableEncoding encoding_;
  uint64_t back_references_ = 0;
  uint64_t compressed_values_ = 0;
  std::vector<uint8_t> packed_;
};

// One table as the writer keeps it: the settings of its create message, its rows (for the
// string-tables frame and full packets) and its encoder.
struct StringTableState {
  StringTableSpec spec;  // settings as written in the create message, entries of the create
  std::vector<std::pair<std::string, std::optional<std::vector<uint8_t>>>> rows;
  std::unique_ptr<StringTableEncoder> encoder;

  // Applies entries as a reader does: an index inside the rows changes that row (key kept
  // when the entry has none), any other index appends a row. Returns the row positions written.
  std::vector<size_t> apply(std::span<const StringEntry> entries);
};

}  // namespace vantora::testing
