/*
 * Turns entry bit streams into editable updates and back. decode_entries runs an EntryReader over
 * one message and moves each entry into an update; encode_entries writes a list of updates in the
 * bit layout that reader expects. Both sides must be given the same settings, because these decide
 * the form of each value and its length field. The encoder refuses input that the reader could not
 * return unchanged.
 */
#include "tessel/string_table/rewrite.h"

#include <string_view>
#include <utility>

#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tessel/string_table/entry_reader.h"

namespace tessel::string_table {
namespace {

constexpr uint64_t kMinEntryBits = 3;  // index bit, no key, no value
constexpr uint32_t kMaxPlainLength = (1u << 17) - 1;
constexpr size_t kMaxKeyBytes = 512;

}  // namespace

// Copies the ring, so later decoding here leaves the table's own history untouched.
PackedStringTableState PackedStringTableState::from_table(const StringTable& table) {
  PackedStringTableState state(table.settings());
  state.key_history_ = table.key_history();
  return state;
}

// On an error, out keeps the entries decoded before it and the key ring has already taken their
// keys, so callers should use out only on success. Data beyond the last counted entry is not
// examined.
Status PackedStringTableState::decode_entries(std::span<const uint8_t> data, int32_t count,
                                              std::vector<StringTableEntryUpdate>& out) {
  out.clear();
  if (count <= 0) return ok();
  // Bounds the reserve below by the data size: one byte holds at most two entries, so a count of 3
  // needs 9 bits and is refused.
  if (static_cast<uint64_t>(count) * kMinEntryBits > static_cast<uint64_t>(data.size()) * 8)
    return ParserError::io("string table entry count " + std::to_string(count) + " exceeds its data");
  out.reserve(static_cast<size_t>(count));
  EntryReader reader(data, settings_, key_history_, /*strict=*/true);
  StringTableEntry entry;
  for (int32_t i = 0; i < count; ++i) {
    switch (reader.next(entry)) {
      case EntryReadStatus::Ok: break;
      case EntryReadStatus::ValuePastEnd: return ParserError::io("string table entry value runs past end of data");
      // A value that does not decompress is refused: compressing it again as if it were plain
      // data would silently corrupt the entry.
      case EntryReadStatus::Decompress: return reader.decompress_status();
      case EntryReadStatus::Overflowed: return ParserError::io("string table entry data runs past end of data");
    }
    StringTableEntryUpdate& update = out.emplace_back();
    update.index = entry.index;
    // Moving is fine although entry is reused: next() clears the key before filling it and clears
    // the value on every call.
    if (entry.has_key) update.key = std::move(entry.key);
    if (entry.has_value) {
      update.value = std::move(entry.value);
      update.value_compressed = entry.value_compressed;
    }
  }
  return ok();
}

// Writes every update whatever its changed flag says. The out vector is complete only on success,
// since an error returns before finish().
Status encode_entries(std::span<const StringTableEntryUpdate> updates, const StringTableSettings& settings,
                      std::vector<uint8_t>& out) {
  out.clear();
  std::vector<uint8_t> packed;
  stream::BitstreamWriter writer(out);
  int32_t previous = -1;
  for (const StringTableEntryUpdate& update : updates) {
    // Starting from -1 makes index 0 the first plain step. The sum is unsigned so that it wraps
    // like the reader's.
    if (update.index == static_cast<int32_t>(static_cast<uint32_t>(previous) + 1u)) {
      writer.write_bit(true);
    } else {
      writer.write_bit(false);
      // Inverse of the reader's delta + 2, modulo 2^32, so indexes may also go down: from 6 to -1
      // the delta is 4294967287, and 6 + 4294967287 + 2 wraps back to -1.
      writer.write_var_u32(static_cast<uint32_t>(update.index) - static_cast<uint32_t>(previous) - 2u);
    }
    previous = update.index;

    if (!update.key) {
      writer.write_bit(false);
    } else {
      const std::string& key = *update.key;
      // The reader stops a key at its first zero byte and keeps at most 512 bytes.
      if (key.find('\0') != std::string::npos)
        return ParserError::io("string table key contains a zero byte");
      if (key.size() > kMaxKeyBytes)
        return ParserError::io("string table key of " + std::to_string(key.size()) + " bytes exceeds 512 bytes");
      writer.write_bit(true);
      writer.write_bit(false);  // never a history reference
      writer.write_bytes({reinterpret_cast<const uint8_t*>(key.data()), key.size()});
      // The zero byte ends the key for the reader, which gets no key length.
      writer.write_bits(0, 8);
    }

    if (!update.value) {
      writer.write_bit(false);
      continue;
    }
    const std::vector<uint8_t>& value = *update.value;
    writer.write_bit(true);
    if (settings.user_data_fixed_size) {
      const uint32_t bits = static_cast<uint32_t>(settings.user_data_size);
      // Rounds up to whole bytes: 12 bits need (12 + 7) / 8 = 2.
      const uint64_t expected = (static_cast<uint64_t>(bits) + 7) / 8;
      if (value.size() != expected)
        return ParserError::io("fixed-size string table entry expected " + std::to_string(expected) +
                               " bytes, got " + std::to_string(value.size()));
      VANTORA_TRY(writer.write_bits_as_bytes(value, bits));
      continue;
    }
    std::span<const uint8_t> written = value;
    if ((settings.flags & 1) != 0) {
      stream::compress_block(value, packed);
      // A value that came compressed stays so even when the packed form is longer.
      const bool use_packed = packed.size() < value.size() || update.value_compressed;
      // This bit exists only in tables with flags bit 0; the reader looks for it under the same
      // condition.
      writer.write_bit(use_packed);
      if (use_packed) written = packed;
    }
    // The length counts the bytes as stored, so a value over the 17-bit limit still fits if its
    // packed form does.
    const uint64_t length = written.size();
    if (settings.using_varint_bitcounts) {
      if (length > UINT32_MAX)
        return ParserError::io("string table entry value of " + std::to_string(length) + " bytes is too long");
      writer.write_ubit_var(static_cast<uint32_t>(length));
    } else {
      if (length > kMaxPlainLength)
        return ParserError::io("string table entry value of " + std::to_string(length) +
                               " bytes exceeds the 17-bit length field");
      writer.write_bits(length, 17);
    }
    writer.write_bytes(written);
  }
  writer.finish();
  return ok();
}

Result<std::vector<uint8_t>> encode_entries(std::span<const StringTableEntryUpdate> updates,
                                            const StringTableSettings& settings) {
  std::vector<uint8_t> out;
  VANTORA_TRY(encode_entries(updates, settings, out));
  return out;
}

}  // namespace tessel::string_table
