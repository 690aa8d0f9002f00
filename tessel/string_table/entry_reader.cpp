/*
 * Decodes one string-table entry per next() call, in stream order: index step, key, value. The
 * index and the key count carry over between calls, so entries can only be read front to back. The
 * key ring belongs to the caller and outlives the reader, while the count starts at zero for each
 * reader.
 */
#include "tessel/string_table/entry_reader.h"

#include "tessel/stream/snappy_block.h"
#include "tessel/string_table/string_table.h"

namespace tessel::string_table {

std::string_view history_prefix(const EntryKeyHistory& history, uint32_t keys_read, uint32_t back, uint32_t length) {
  const uint64_t known = keys_read < kEntryKeyHistorySize ? keys_read : kEntryKeyHistorySize;
  if (back >= known) return {};
  // Once the ring has wrapped, the oldest key sits in the slot to be overwritten next: after 40
  // keys, back 0 gives slot 40 % 32 = 8.
  const size_t slot = keys_read > kEntryKeyHistorySize ? (keys_read + back) % kEntryKeyHistorySize : back;
  const std::string_view key = history[slot];
  if (length >= key.size()) return key;
  // A byte of the form 10xxxxxx just after the cut continues a character begun before it.
  if ((static_cast<uint8_t>(key[length]) & 0xC0) == 0x80) return {};
  return key.substr(0, length);
}

EntryReader::EntryReader(std::span<const uint8_t> data, const StringTableSettings& settings,
                         EntryKeyHistory& history, bool strict)
    : reader_(data), settings_(settings), history_(history), strict_(strict) {}

EntryReadStatus EntryReader::next(StringTableEntry& entry) {
  stream::SliceReader& r = reader_;
  if (r.read_bool()) {
    index_ = static_cast<int32_t>(static_cast<uint32_t>(index_) + 1u);
  } else {
    // A step of one has its own bit, so the delta starts at two: from index 2, delta 3 gives 7.
    // Unsigned arithmetic lets the sum wrap without signed overflow.
    index_ = static_cast<int32_t>(static_cast<uint32_t>(index_) + r.read_var_u32() + 2u);
  }
  entry.index = index_;

  entry.has_key = r.read_bool();
  if (entry.has_key) {
    entry.key.clear();
    if (r.read_bool()) {
      const uint32_t back = static_cast<uint32_t>(r.read_bits(5));
      const uint32_t prefix_len = static_cast<uint32_t>(r.read_bits(5));
      // The prefix is copied before the ring is written below, because it may come from the very
      // slot this key replaces.
      entry.key.assign(history_prefix(history_, keys_read_, back, prefix_len));
    }
    entry.key += r.read_cstring();
    history_[keys_read_ % kEntryKeyHistorySize] = entry.key;
    ++keys_read_;
  }

  entry.has_value = r.read_bool();
  entry.value.clear();
  entry.value_compressed = false;
  if (entry.has_value) {
    if (settings_.user_data_fixed_size) {
      entry.value = r.read_bits_as_bytes(static_cast<uint32_t>(settings_.user_data_size));
    } else {
      const bool compressed = (settings_.flags & 1) != 0 && r.read_bool();
      const uint32_t length =
          settings_.using_varint_bitcounts ? r.read_ubit_var() : static_cast<uint32_t>(r.read_bits(17));
      // Checked before any byte is read or buffer filled; the 64-bit product cannot wrap.
      if (static_cast<uint64_t>(length) * 8 > r.bits_remaining()) {
        bytes_left_ = r.bits_remaining() / 8;
        requested_ = length;
        return EntryReadStatus::ValuePastEnd;
      }
      if (compressed) {
        entry.value_compressed = true;
        r.read_bytes_into(length, packed_);
        decompress_status_ = stream::decompress_block(packed_, entry.value);
        if (!decompress_status_.has_value()) return EntryReadStatus::Decompress;
      } else {
        r.read_bytes_into(length, entry.value);
      }
    }
  }
  if (strict_ && r.overflowed()) return EntryReadStatus::Overflowed;
  return EntryReadStatus::Ok;
}

}  // namespace tessel::string_table
