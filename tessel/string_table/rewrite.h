// String-table entry rewriting support: the entry record offered to rewriters, the per-table
// decoding state of the demo writer, and the encoder of the entry bit stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tessel/error.h"
#include "tessel/string_table/string_table.h"

namespace tessel::string_table {

// One string-table entry as a rewriter sees it. Keys are the entry's bytes as carried (not
// re-validated as UTF-8), so an untouched key re-encodes exactly. Only an update that ends
// with `changed` set is written back; code that assigns `key` or `value` directly must set it.
struct StringTableEntryUpdate {
  std::optional<std::string> key;
  std::optional<std::vector<uint8_t>> value;  // uncompressed user data
  int32_t index = 0;                           // entry index (frames: position in the item list)
  bool value_compressed = false;               // the value was Snappy-compressed in its stream
  bool changed = false;

  void set_value(std::vector<uint8_t> bytes) {
    value = std::move(bytes);
    changed = true;
  }
  void clear_value() {
    value.reset();
    changed = true;
  }
  void clear_key() {
    key.reset();
    changed = true;
  }
};

// Decoding state of one table's entry streams: the settings and the ring of recent keys.
// Back-references resolve only against keys of the same message, so a message copied
// unchanged reads in the output exactly as in the input, whatever earlier messages became.
class PackedStringTableState {
 public:
  explicit PackedStringTableState(StringTableSettings settings) : settings_(settings) {}
  // A table whose create message was not decoded here: its parser table's history and settings.
  static PackedStringTableState from_table(const StringTable& table);

  const StringTableSettings& settings() const { return settings_; }
  const StringTable::KeyHistory& key_history() const { return key_history_; }

  // Decodes `count` entries (none for count < 1) into `out` (replaced). Errors: a stream that
  // ends before `count` entries (IoError) and a compressed value that does not decompress
  // (SnapDecompress): such data is never re-encoded.
  Status decode_entries(std::span<const uint8_t> data, int32_t count, std::vector<StringTableEntryUpdate>& out);

 private:
  StringTableSettings settings_;
  StringTable::KeyHistory key_history_;
};

// Encodes `updates` in list order as an entry bit stream: keys always in full (no history
// references), values of a table with flags bit 0 compressed when that is shorter or the
// value came compressed; zero padding to the byte boundary. Errors (IoError): a fixed-size
// value of the wrong length ("fixed-size string table entry expected {} bytes, got {}"), a
// value too long for the 17-bit length field, a key holding a zero byte or over 512 bytes.
Status encode_entries(std::span<const StringTableEntryUpdate> updates, const StringTableSettings& settings,
                      std::vector<uint8_t>& out);
Result<std::vector<uint8_t>> encode_entries(std::span<const StringTableEntryUpdate> updates,
                                            const StringTableSettings& settings);

// The writer's per-table states, indexed by string-table id.
class StringTableRewriteState {
 public:
  // Grows the list with empty slots until `id` has one; never shrinks.
  void ensure(size_t id) {
    if (states_.size() <= id) states_.resize(id + 1);
  }
  // Replaces the state in slot `id` (ensured here).
  void set(size_t id, PackedStringTableState state) {
    ensure(id);
    states_[id] = std::move(state);
  }
  // The state of table `id`, or null.
  PackedStringTableState* get(size_t id) {
    return id < states_.size() && states_[id] ? &*states_[id] : nullptr;
  }
  size_t size() const { return states_.size(); }

 private:
  std::vector<std::optional<PackedStringTableState>> states_;
};

}  // namespace tessel::string_table
