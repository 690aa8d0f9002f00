// The entry stream of string-table create and update messages, read one entry at a time:
// index step, optional key (possibly a prefix of an earlier key of the same message plus a
// suffix), optional value (fixed-size, or a byte count and bytes, possibly a Snappy block).
// Shared by the demo library's tables and the module's first pass, which keep their own rows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/error.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::string_table {

struct StringTableSettings;

inline constexpr size_t kEntryKeyHistorySize = 32;
using EntryKeyHistory = std::array<std::string, kEntryKeyHistorySize>;

// The prefix a key back-reference gives: `back` counts from the oldest of the keys this
// message has read so far (`keys_read` of them; the last 32 sit in the ring, the newest in slot
// (keys_read - 1) % 32). A position at or past the keys read gives no prefix. Up to `length`
// bytes are taken, so a key shorter than `length` is the prefix as a whole; a cut that would
// split a multi-byte UTF-8 character gives no prefix.
std::string_view history_prefix(const EntryKeyHistory& history, uint32_t keys_read, uint32_t back, uint32_t length);

struct StringTableEntry {
  int32_t index = -1;   // entry index (the previous one + 1, or + delta + 2)
  bool has_key = false;
  std::string key;      // when has_key: the whole key
  bool has_value = false;
  std::vector<uint8_t> value;  // when has_value: the bytes, decompressed
  bool value_compressed = false;  // the value came as a Snappy block
};

enum class EntryReadStatus : uint8_t {
  Ok,
  ValuePastEnd,  // a value's byte count is larger than the bytes left (see bytes_left/requested)
  Decompress,    // a compressed value is no valid Snappy block (see decompress_status)
  Overflowed,    // strict mode: the stream ended inside an entry or a key ran over 512 bytes
};

class EntryReader {
 public:
  // `history` is the ring of recent keys that back-references point into; keys read are
  // counted per reader (one message).
  // Without `strict`, bits past the end of the data read as zero (a string ends there).
  EntryReader(std::span<const uint8_t> data, const StringTableSettings& settings, EntryKeyHistory& history,
              bool strict);

  // Reads the next entry into `entry` (its buffers are reused).
  EntryReadStatus next(StringTableEntry& entry);

  uint64_t bytes_left() const { return bytes_left_; }
  uint64_t requested() const { return requested_; }
  // The SnapDecompress error of the last Decompress result.
  const Status& decompress_status() const { return decompress_status_; }
  uint64_t bits_remaining() const { return reader_.bits_remaining(); }

 private:
  stream::SliceReader reader_;
  const StringTableSettings& settings_;
  EntryKeyHistory& history_;
  bool strict_;
  int32_t index_ = -1;
  uint32_t keys_read_ = 0;
  uint64_t bytes_left_ = 0;
  uint64_t requested_ = 0;
  Status decompress_status_;
  std::vector<uint8_t> packed_;
};

}  // namespace tessel::string_table
