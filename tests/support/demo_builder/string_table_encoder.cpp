/*
 * Writes string-table entries as a bit stream and applies the same entries to the rows the writer
 * keeps. encode() handles each entry as an index step, an optional key and an optional value, in
 * that order, carrying the last index forward. Every call starts with a fresh index and an empty
 * key history, while the counters run on over the encoder's life. StringTableState::apply follows
 * the same index rule but writes no bits.
 */
#include "tests/support/demo_builder/string_table_encoder.h"

#include <algorithm>

#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace vantora::testing {
namespace {

constexpr uint32_t kHistorySize = 32;
constexpr uint32_t kMaxPrefix = 31;  // 5 bits
constexpr uint32_t kMaxLength17 = (1u << 17) - 1;

// Stops at 31 characters, the longest prefix a 5-bit length can name.
size_t common_prefix(const std::string& a, const std::string& b) {
  const size_t n = std::min({a.size(), b.size(), size_t{kMaxPrefix}});
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

StringTableEncoder::StringTableEncoder(const StringTableSpec& table, StringTableEncoding encoding)
    : fixed_(table.user_data_fixed_size),
      fixed_bits_(table.user_data_size),
      flag_compression_((table.flags & 1) != 0),
      varint_lengths_(table.using_varint_bitcounts),
      encoding_(encoding) {}

tessel::Status StringTableEncoder::encode(std::span<const StringEntry> entries, std::vector<uint8_t>& out) {
  out.clear();
  tessel::stream::BitstreamWriter w(out);
  // Starts one before the first row, so an opening entry for row 0 counts as the next index.
  int32_t index = -1;
  uint32_t keys_written = 0;
  std::array<std::string, kHistorySize> history;  // keys of this message only
  for (const StringEntry& e : entries) {
    const int32_t target = e.index < 0 ? index + 1 : e.index;
    if (target == index + 1) {
      w.write_bit(true);
    } else {
      if (target <= index + 1)
        return tessel::ParserError::io("demo script: string-table entry index " + std::to_string(target) +
                                       " does not follow " + std::to_string(index));
      w.write_bit(false);
      // Steps of one took the other branch, so the smallest jump, two, is written as 0. Going from
      // 19 to 25 writes 4.
      w.write_var_u32(static_cast<uint32_t>(target - index - 2));
    }
    index = target;

    w.write_bit(e.key.has_value());
    if (e.key) {
      const std::string& key = *e.key;
      // Best back-reference: the longest prefix among the keys written in this message.
      uint32_t best_slot = 0;
      size_t best_len = 0;
      if (encoding_.key_history) {
        const uint32_t filled = std::min(keys_written, kHistorySize);
        for (uint32_t slot = 0; slot < filled; ++slot) {
          const size_t len = common_prefix(history[slot], key);
          // The strict comparison keeps the lowest slot when several prefixes are equally long.
          if (len > best_len) {
            best_len = len;
            best_slot = slot;
          }
        }
      }
      if (best_len > 0) {
        // The reader picks slot b while at most 32 keys were read, (read + b) mod 32 after.
        const uint32_t b = keys_written > kHistorySize ? (best_slot + kHistorySize - keys_written % kHistorySize) % kHistorySize
                                                       : best_slot;
        // Example: with 40 keys written and the best key in slot 10, b is (10 + 32 - 8) % 32 = 2,
        // and the reader gets back (40 + 2) % 32 = 10.
        w.write_bit(true);
        w.write_bits(b, 5);
        w.write_bits(best_len, 5);
        ++back_references_;
      } else {
        w.write_bit(false);
      }
      const std::string_view rest = std::string_view(key).substr(best_len);
      w.write_bytes({reinterpret_cast<const uint8_t*>(rest.data()), rest.size()});
      // The zero byte ends the key, even when the back-reference covers all of it and nothing is
      // left to write.
      w.write_bits(0, 8);
      // Stores the whole key, not just the rest, and replaces the oldest one once 32 are held.
      history[keys_written % kHistorySize] = key;
      ++keys_written;
    }

    w.write_bit(e.value.has_value());
    if (!e.value) continue;
    std::span<const uint8_t> value = *e.value;
    if (fixed_) {
      // The size is in bits: 12 bits need two bytes, and one byte is refused.
      if (static_cast<uint64_t>(fixed_bits_) > value.size() * 8)
        return tessel::ParserError::io("demo script: value shorter than the table's fixed size");
      VANTORA_TRY(w.write_bits_as_bytes(value, static_cast<uint32_t>(fixed_bits_)));
      continue;
    }
    if (flag_compression_) {
      const bool compress = encoding_.compress_values && value.size() >= encoding_.compress_min_bytes;
      // Written for uncompressed values too, because the reader expects the bit whenever the flag
      // is set. Fixed-size values have none.
      w.write_bit(compress);
      if (compress) {
        tessel::stream::compress_block(value, packed_);
        // From here on length and bytes are those of the packed data, so the 17-bit limit applies
        // to the compressed size. packed_ must stay untouched until the bytes are written.
        value = packed_;
        ++compressed_values_;
      }
    }
    if (varint_lengths_) {
      w.write_ubit_var(static_cast<uint32_t>(value.size()));
    } else {
      if (value.size() > kMaxLength17)
        return tessel::ParserError::io("demo script: value of " + std::to_string(value.size()) +
                                       " bytes does not fit a 17-bit length");
      w.write_bits(value.size(), 17);
    }
    w.write_bytes(value);
  }
  w.finish();
  return tessel::ok();
}

std::vector<size_t> StringTableState::apply(std::span<const StringEntry> entries) {
  std::vector<size_t> touched;
  int32_t index = -1;
  for (const StringEntry& e : entries) {
    index = e.index < 0 ? index + 1 : e.index;
    if (static_cast<size_t>(index) < rows.size()) {
      if (e.key) rows[static_cast<size_t>(index)].first = *e.key;
      // Replaces the value even when the entry has none, so such an entry clears the row's value
      // while its key stays.
      rows[static_cast<size_t>(index)].second = e.value;
      touched.push_back(static_cast<size_t>(index));
    } else {
      // A jump past the end still appends: with 3 rows, index 25 lands at position 3, and that
      // position is what the caller gets.
      rows.emplace_back(e.key.value_or(std::string()), e.value);
      touched.push_back(rows.size() - 1);
    }
  }
  return touched;
}

}  // namespace vantora::testing
